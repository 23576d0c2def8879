#pragma once
// A ByteStream over an accepted TCP socket, driven directly by socket notifiers: bytes go
// from the kernel into reused buffers and from there, shared, to the route, with no
// buffering in between, so a reader that stops reading makes the kernel close the TCP
// window at once. A lingering close lets a peer that is still sending a body read our
// answer instead of a reset.
#include "transfer/http/byte_stream.h"
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <vector>

namespace lk::http {

class TcpByteStream final : public QObject, public ByteStream {
    Q_OBJECT
public:
    // Takes ownership of the connected socket `descriptor`.
    explicit TcpByteStream(qintptr descriptor, QObject *parent = nullptr);
    // The other end of a connected socket; a null address when there is none.
    static QHostAddress peerAddressOf(qintptr descriptor);
    // Turns a just-accepted connection away: one short answer, then the socket closes
    // at once (no lingering: a flood of refused connections must not hold descriptors).
    static void refuse(qintptr descriptor, QByteArrayView answer);
    ~TcpByteStream() override;

    QByteArray read(qint64 maxBytes) override;
    void write(const QByteArray &bytes) override;
    void closeAfterWriting() override;
    void abort() override;
    QHostAddress peerAddress() const override { return _peer; }
    qint64 unsentBytes() const override { return _unsent; }
    qint64 moveInto(const BodyPipePtr &pipe, qint64 maxBytes) override;

    // How long a closing stream keeps dropping the peer's bytes before it gives up.
    static constexpr int kLingerMs = 2000;
    // Read buffers kept for reuse (fresh buffers cost page faults on every read).
    static constexpr int kPooledBuffers = 16;

private:
    void _onReadable();
    void _setReading(bool on);
    void _onWritable();
    void _flush();
    void _shutdownWriting();
    void _end();
    void _peerFinished();
    QByteArray *_buffer(qint64 size);

    int _fd;
    QHostAddress _peer;
    QSocketNotifier _readNotifier;
    QSocketNotifier _writeNotifier;
    QTimer _linger;
    std::deque<QByteArray> _outgoing;
    qsizetype _outgoingOffset = 0;
    qint64 _unsent = 0;
    std::vector<QByteArray> _pool;
    QByteArray _spare;
    // Moving bytes straight into a pipe failed as unsupported; it is not tried again.
    bool _cannotMove = false;
    // The last read returned less than asked: the kernel is most likely drained, so
    // wait for the notifier instead of asking again.
    bool _drained = false;
    bool _closing = false;
    bool _writeShut = false;
    bool _ended = false;
    // The peer half-closed (or closed): reading is over, writing may still work.
    bool _peerDone = false;
};

} // namespace lk::http
