#pragma once
// The two-way byte stream an HTTP connection runs on. Request handling is written
// against this interface rather than a socket, so a fuzz target can feed raw bytes
// without a network, and the TCP details (buffers, lingering close) stay in one adapter.
#include "transfer/http/body_pipe.h"
#include <QByteArray>
#include <QHostAddress>
#include <functional>

namespace lk::http {

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // The bytes available now, at most `maxBytes`; empty when none are. Bytes not read
    // stay with the peer: a reader that stops reading holds the sender back.
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    // Sends everything written so far, then ends the stream. The peer may still be
    // sending; its bytes are dropped for a short while so it gets to read our answer.
    virtual void closeAfterWriting() = 0;
    // Drops the stream at once, unsent bytes included.
    virtual void abort() = 0;
    // The other end's address; a null address when there is none.
    virtual QHostAddress peerAddress() const = 0;
    // Bytes written that still wait in this process for the peer to take them.
    virtual qint64 unsentBytes() const = 0;

    // Moves up to `maxBytes` of what is available now straight into `pipe`,
    // without copying them through this process. Gives how many moved; 0 when none could
    // (nothing there, or the stream ended), and the stream then tells onReadable when to
    // try again, as after an empty read(); kPipeFull when the pipe has no room (bytes wait
    // in the stream: use another pipe, or this one once it has been emptied);
    // kCannotMove when this stream cannot do it at all, for good (the caller reads instead).
    static constexpr qint64 kCannotMove = -1;
    static constexpr qint64 kPipeFull = -2;
    virtual qint64 moveInto(const BodyPipePtr &pipe, qint64 maxBytes)
    {
        Q_UNUSED(pipe);
        Q_UNUSED(maxBytes);
        return kCannotMove;
    }

    // Set by the reader. onReadable: bytes may be available (read until empty).
    // onClosed: the stream has ended (either side closed it, or it broke); called once,
    // from the event loop, and no bytes follow. onDrained: bytes that had to wait have
    // all gone out (called from the event loop, never from inside write()).
    // onPeerFinished: the peer will send nothing more, though it may still take an
    // answer (it half-closed); called once, from the event loop. Without a listener the
    // stream simply ends.
    std::function<void()> onReadable;
    std::function<void()> onClosed;
    std::function<void()> onDrained;
    std::function<void()> onPeerFinished;
};

} // namespace lk::http
