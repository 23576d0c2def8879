#pragma once
// A ByteStream over an accepted TCP socket: a bounded read buffer, so that a reader that
// stops taking bytes makes the kernel close the TCP window, and a lingering close, so
// that a peer still sending a body it will never get answered still reads our answer
// instead of a reset.
#include "transfer/http/byte_stream.h"
#include <QObject>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace lk::http {

class TcpByteStream final : public QObject, public ByteStream {
    Q_OBJECT
public:
    // Takes ownership of `socket`. `readBufferBytes` bounds what Qt buffers for us.
    TcpByteStream(QTcpSocket *socket, qint64 readBufferBytes);
    ~TcpByteStream() override;

    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maxBytes) override;
    void write(const QByteArray &bytes) override;
    void closeAfterWriting() override;
    void abort() override;
    QHostAddress peerAddress() const override;

    // How long a closing stream keeps dropping the peer's bytes before it gives up.
    static constexpr int kLingerMs = 2000;

private:
    void _onBytesWritten();
    void _shutdownWriting();
    void _closed();

    std::unique_ptr<QTcpSocket> _socket;
    QTimer _linger;
    bool _closing = false;
    bool _writeShut = false;
    bool _ended = false;
};

} // namespace lk::http
