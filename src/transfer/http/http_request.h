#pragma once
// One request as the HTTP layer hands it to a route: its head, its body as a stream of
// chunks, and the way back for the answer. The body is not collected: chunks queue here
// only up to a bounded amount, and the connection stops reading the peer while the queue
// is full, so a route that takes chunks slowly slows the sender down.
#include "transfer/http/body_pipe.h"
#include "transfer/http/http_response.h"
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lk::http {

class HttpConnection;

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    HttpRequest() = default;
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // Head.
    const QByteArray &method() const { return _method; }
    bool isHead() const { return _method == "HEAD"; }
    // The request target as sent, query included.
    const QByteArray &target() const { return _target; }
    // The path alone, as sent (not percent-decoded), without query or fragment.
    const QString &path() const { return _path; }
    // A query parameter, decoded as a form (percent-encoding in UTF-8, "+" a space);
    // nullopt when absent. A repeated name gives its last value.
    std::optional<QString> queryValue(const QString &name) const;
    // Header names in lower case, values trimmed, in arrival order.
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return _headers; }
    // The value of the first header of that (lower-case) name; empty when absent.
    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
    // The declared body length; nullopt for a chunked body.
    std::optional<quint64> contentLength() const { return _contentLength; }
    // The "charset" parameter of the content type, lower case; empty when none.
    QByteArray contentCharset() const;
    // The remote IP address in text form (an IPv4-mapped address in its IPv4 form),
    // "0.0.0.0" when the connection gives none.
    QString remoteAddressText() const;
    // When the request began to arrive (UTC: no time-zone lookup per request).
    QDateTime arrivalTime() const { return QDateTime::fromMSecsSinceEpoch(_arrivalMs, Qt::UTC); }
    qint64 arrivalNs() const { return _arrivalNs; }

    // Body. A chunk is ready when one is queued, the body has ended, or it failed.
    bool bodyReady() const { return !_chunks.empty() || _ended || _failed; }
    // The next queued chunk; nullopt when none is queued (see bodyEnded / bodyFailed).
    // Only for a route that set no body pipe.
    std::optional<QByteArray> takeChunk();
    // A route that writes the body to a file may offer pipes: the connection then moves
    // what it can of a body of declared length from the socket into a pipe without
    // copying it through this process, and the pieces say how much and where. The rest
    // (bytes that came with the head, the last byte, everything where the stream cannot
    // move bytes) still comes as chunks, in order with the moved pieces. Taking a moved
    // piece makes its pipe busy: the taker empties the piece out of the pipe and then
    // gives the pipe back (BodyPipe::giveBack); until then no bytes go into it.
    void setBodyPipes(QList<BodyPipePtr> pipes);
    struct BodyPiece {
        QByteArray bytes;
        qint64 inPipe = 0; // these many bytes wait in `pipe` (then `bytes` is empty)
        BodyPipePtr pipe;
        qint64 size() const { return inPipe ? inPipe : bytes.size(); }
    };
    std::optional<BodyPiece> takePiece();
    bool bodyEnded() const { return _ended && _chunks.empty(); }
    bool bodyFailed() const { return _failed; }
    const QString &bodyError() const { return _error; }
    qint64 queuedBodyBytes() const { return _queuedBytes; }
    // One-shot: called when a chunk is ready (never from inside the parser). Setting a
    // listener also tells the peer to go on sending a body it asked permission for.
    void setBodyListener(std::function<void()> listener);

    // Answers the request; later calls are ignored, and so is an answer for a request
    // whose connection is gone.
    void respond(HttpResponse response);
    bool isAnswered() const { return _answered; }
    bool isConnected() const { return !_connection.isNull(); }
    // One-shot: called from the event loop when the connection goes while the request
    // still has no answer (the peer hung up, or the server dropped it).
    void setDisconnectListener(std::function<void()> listener);

private:
    friend class HttpConnection;
    void _push(QByteArray chunk);
    void _pushMoved(const BodyPipePtr &pipe, qint64 bytes);
    // The pipe to move the next bytes into: the one the last queued piece is in while it
    // has room, else one that is neither busy nor holding a piece; null when none is.
    BodyPipePtr _pipeToFill() const;
    void _end();
    void _fail(const QString &error);
    // The connection has gone: fails an unfinished body, wakes the route.
    void _disconnect(const QString &reason);
    // Wakes the route and, while there is no answer, calls the disconnect listener. Also
    // used alone when the peer sends nothing more but may still read the answer.
    void _tellDisconnected();
    void _notify();
    void _wantBody();

    QPointer<HttpConnection> _connection;
    QByteArray _method;
    QByteArray _target;
    QString _path;
    QByteArray _query;
    // The query decoded on first use: name, value.
    mutable std::optional<QList<std::pair<QString, QString>>> _queryItems;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    std::optional<quint64> _contentLength;
    QHostAddress _remoteAddress;
    qint64 _arrivalMs = 0;
    qint64 _arrivalNs = 0;

    std::deque<BodyPiece> _chunks;
    QList<BodyPipePtr> _pipes;
    // The last queued piece's pipe has no room left.
    bool _lastPipeFull = false;
    qint64 _queuedBytes = 0;
    bool _ended = false;
    bool _failed = false;
    bool _answered = false;
    bool _bodyWanted = false;
    QString _error;
    std::function<void()> _listener;
    std::function<void()> _disconnectListener;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// Form decoding of one query component: "+" is a space, then percent-decoding, UTF-8.
QString decodeFormComponent(QByteArray component);

} // namespace lk::http
