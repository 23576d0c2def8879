#include "transfer/http/tcp_byte_stream.h"
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lk::http {

QHostAddress TcpByteStream::peerAddressOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

void TcpByteStream::refuse(qintptr descriptor, QByteArrayView answer)
{
    // A fresh socket's send buffer is empty: a short answer goes out whole or not at all.
    [[maybe_unused]] const ssize_t sent
        = ::send(int(descriptor), answer.data(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Closing with unread bytes would reset the connection, and the peer might lose the
    // answer: take what has arrived (a request head, at most a few reads).
    char sink[16384];
    for (int i = 0; i < 4 && ::recv(int(descriptor), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(int(descriptor));
}

TcpByteStream::TcpByteStream(qintptr descriptor, QObject *parent)
    : QObject(parent), _fd(int(descriptor)), _peer(peerAddressOf(descriptor)),
      _readNotifier(descriptor, QSocketNotifier::Read), _writeNotifier(descriptor, QSocketNotifier::Write)
{
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(_fd, F_SETFD, FD_CLOEXEC);
    // Answers are written in one piece; never hold them back for coalescing.
    const int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    _writeNotifier.setEnabled(false);
    connect(&_readNotifier, &QSocketNotifier::activated, this, &TcpByteStream::_onReadable);
    connect(&_writeNotifier, &QSocketNotifier::activated, this, &TcpByteStream::_onWritable);
    _linger.setSingleShot(true);
    connect(&_linger, &QTimer::timeout, this, &TcpByteStream::abort);
}

TcpByteStream::~TcpByteStream()
{
    _readNotifier.setEnabled(false);
    _writeNotifier.setEnabled(false);
    if (_fd >= 0)
        ::close(_fd);
}

QByteArray *TcpByteStream::_buffer(qint64 size)
{
    // A pooled buffer is free again once nobody else shares it (the route and the disk
    // writer have let go of the chunk it carried).
    for (QByteArray &buffer : _pool)
        if (buffer.isDetached() && buffer.capacity() >= size)
            return &buffer;
    if (_pool.size() < size_t(kPooledBuffers)) {
        _pool.emplace_back();
        return &_pool.back();
    }
    _spare = QByteArray();
    return &_spare;
}

void TcpByteStream::_setReading(bool on)
{
    // Once the peer has finished, its end of the stream would read as ready for ever.
    if (on && _peerDone)
        return;
    // Switching a notifier costs the event loop a wake-up; switch only when needed.
    if (_readNotifier.isEnabled() != on)
        _readNotifier.setEnabled(on);
}

QByteArray TcpByteStream::read(qint64 maxBytes)
{
    if (_ended || _closing || _peerDone || maxBytes <= 0)
        return {};
    if (_drained) {
        _setReading(true);
        return {};
    }
    QByteArray *buffer = _buffer(maxBytes);
    buffer->resize(maxBytes); // in place: the buffer is not shared
    ssize_t n;
    do {
        n = ::read(_fd, buffer->data(), size_t(maxBytes));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // A short read means the kernel is most likely empty: the notifier tells when
        // more comes, without another read to find out.
        _drained = n < maxBytes;
        if (_drained)
            _setReading(true);
        // A small read gets a buffer of its own size: the pooled one is worth keeping
        // free, and the bytes waiting downstream should cost what they count.
        if (n < maxBytes / 4)
            return QByteArray(buffer->constData(), n);
        buffer->resize(n);
        return *buffer; // shared from here on, until the reader lets go
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        _drained = true;
        _setReading(true);
        return {};
    }
    // The peer closed or half-closed (0): nothing more will come, but it may still
    // read. The connection broke: nothing goes either way.
    if (n == 0) {
        _peerFinished();
        return {};
    }
    _setReading(false);
    QMetaObject::invokeMethod(this, &TcpByteStream::_end, Qt::QueuedConnection);
    return {};
}

qint64 TcpByteStream::moveInto(const BodyPipePtr &pipe, qint64 maxBytes)
{
#ifdef __linux__
    if (_cannotMove || !pipe)
        return kCannotMove;
    if (_ended || _closing || _peerDone || maxBytes <= 0)
        return 0;
    if (_drained) {
        _setReading(true);
        return 0;
    }
    ssize_t n;
    do {
        n = ::splice(_fd, nullptr, pipe->writeFd(), nullptr, size_t(maxBytes), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    } while (n < 0 && errno == EINTR);
    // A short move is no sign that the kernel is drained (a pipe takes only so many
    // pieces at once), so the next call simply tries again.
    if (n > 0)
        return n;
    if (n == 0) {
        _peerFinished();
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Either side may be the one that is not ready: bytes waiting in the socket mean
        // the pipe is full (a pipe holds only so many pieces, however small).
        int queued = 0;
        if (::ioctl(_fd, FIONREAD, &queued) == 0 && queued > 0)
            return kPipeFull;
        _drained = true;
        _setReading(true);
        return 0;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        _cannotMove = true;
        return kCannotMove;
    }
    _setReading(false);
    QMetaObject::invokeMethod(this, &TcpByteStream::_end, Qt::QueuedConnection);
    return 0;
#else
    Q_UNUSED(pipe);
    Q_UNUSED(maxBytes);
    return kCannotMove;
#endif
}

void TcpByteStream::_peerFinished()
{
    if (_peerDone)
        return;
    _setReading(false);
    _peerDone = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_ended)
                return;
            if (onPeerFinished)
                onPeerFinished();
            else
                _end();
        },
        Qt::QueuedConnection);
}

void TcpByteStream::_onReadable()
{
    _drained = false;
    if (_closing) {
        // Lingering: the peer's remaining bytes are of no use any more.
        char sink[65536];
        for (;;) {
            const ssize_t n = ::read(_fd, sink, sizeof sink);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                _end();
            return;
        }
    }
    if (onReadable)
        onReadable();
    if (_drained || _ended)
        return;
    // The reader left the stream alone (it is busy, full, or waiting for its own answer).
    // A peer that hung up meanwhile shows as the end of the stream with no bytes before
    // it: look without taking anything, so a route waiting on a decision hears of it.
    char probe;
    ssize_t n;
    do {
        n = ::recv(_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        _peerFinished();
        return;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        _setReading(false);
        QMetaObject::invokeMethod(this, &TcpByteStream::_end, Qt::QueuedConnection);
        return;
    }
    // Level-triggered: a reader that left bytes in the kernel is told again only once it
    // comes back for more. With nothing there, keep watching for the hang-up.
    if (n > 0)
        _setReading(false);
}

void TcpByteStream::write(const QByteArray &bytes)
{
    if (_ended || _writeShut || bytes.isEmpty())
        return;
    _outgoing.push_back(bytes);
    _unsent += bytes.size();
    if (_outgoing.size() == 1)
        _flush();
}

void TcpByteStream::_flush()
{
    while (!_outgoing.empty()) {
        const QByteArray &front = _outgoing.front();
        const ssize_t n = ::send(_fd, front.constData() + _outgoingOffset, size_t(front.size() - _outgoingOffset),
                                 MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                _writeNotifier.setEnabled(true);
                return;
            }
            abort(); // the peer is gone
            return;
        }
        _outgoingOffset += n;
        _unsent -= n;
        if (_outgoingOffset == front.size()) {
            _outgoing.pop_front();
            _outgoingOffset = 0;
        }
    }
    _writeNotifier.setEnabled(false);
    if (_closing && !_writeShut)
        _shutdownWriting();
}

void TcpByteStream::_onWritable()
{
    _flush();
    if (_outgoing.empty() && !_ended && onDrained)
        onDrained();
}

void TcpByteStream::closeAfterWriting()
{
    if (_closing || _ended)
        return;
    _closing = true;
    _linger.start(kLingerMs);
    _setReading(true);
    if (_outgoing.empty())
        _shutdownWriting();
}

void TcpByteStream::_shutdownWriting()
{
    _writeShut = true;
    // Our answer is with the kernel; a FIN after it tells the peer nothing else comes.
    // The socket stays open for reading until the peer closes or the linger time ends,
    // unless the peer has finished already: then there is nothing left to wait for.
    if (::shutdown(_fd, SHUT_WR) != 0 || _peerDone)
        abort();
}

void TcpByteStream::abort()
{
    _end();
}

void TcpByteStream::_end()
{
    if (_ended)
        return;
    _ended = true;
    _linger.stop();
    _readNotifier.setEnabled(false);
    _writeNotifier.setEnabled(false);
    _outgoing.clear();
    _unsent = 0;
    ::close(_fd);
    _fd = -1;
    if (onClosed)
        onClosed();
}

} // namespace lk::http
