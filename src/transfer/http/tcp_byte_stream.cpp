#include "transfer/http/tcp_byte_stream.h"
#include <QTcpSocket>
#include <sys/socket.h>

namespace lk::http {

TcpByteStream::TcpByteStream(QTcpSocket *socket, qint64 readBufferBytes) : _socket(socket)
{
    _socket->setParent(nullptr);
    _socket->setReadBufferSize(readBufferBytes);
    // Answers are written in one piece; never hold them back for coalescing.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _linger.setSingleShot(true);
    connect(&_linger, &QTimer::timeout, this, [this] { abort(); });
    connect(_socket.get(), &QTcpSocket::readyRead, this, [this] {
        if (_closing) {
            // Lingering: the peer's remaining bytes are of no use any more.
            _socket->readAll();
            return;
        }
        if (onReadable)
            onReadable();
    });
    connect(_socket.get(), &QTcpSocket::bytesWritten, this, &TcpByteStream::_onBytesWritten);
    connect(_socket.get(), &QTcpSocket::disconnected, this, &TcpByteStream::_closed);
    connect(_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A broken connection; the remote closing is also reported as an error, and
        // `disconnected` follows either way when the socket was connected.
        if (_socket->state() != QAbstractSocket::ConnectedState)
            _closed();
    });
}

TcpByteStream::~TcpByteStream()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

qint64 TcpByteStream::bytesAvailable() const
{
    return _closing ? 0 : _socket->bytesAvailable();
}

QByteArray TcpByteStream::read(qint64 maxBytes)
{
    return _closing ? QByteArray() : _socket->read(maxBytes);
}

void TcpByteStream::write(const QByteArray &bytes)
{
    if (!_closing && !_ended)
        _socket->write(bytes);
}

void TcpByteStream::closeAfterWriting()
{
    if (_closing || _ended)
        return;
    _closing = true;
    _socket->readAll();
    _linger.start(kLingerMs);
    if (_socket->bytesToWrite() == 0)
        _shutdownWriting();
}

void TcpByteStream::_onBytesWritten()
{
    if (_closing && !_writeShut && _socket->bytesToWrite() == 0)
        _shutdownWriting();
}

void TcpByteStream::_shutdownWriting()
{
    _writeShut = true;
    // Our answer is with the kernel; a FIN after it tells the peer nothing else comes.
    // The socket stays open for reading until the peer closes or the linger time ends.
    const qintptr fd = _socket->socketDescriptor();
    if (fd < 0 || ::shutdown(int(fd), SHUT_WR) != 0)
        abort();
}

void TcpByteStream::abort()
{
    if (_ended)
        return;
    _socket->abort();
    _closed();
}

QHostAddress TcpByteStream::peerAddress() const
{
    return _socket->peerAddress();
}

void TcpByteStream::_closed()
{
    if (_ended)
        return;
    _ended = true;
    _linger.stop();
    if (onClosed)
        onClosed();
}

} // namespace lk::http
