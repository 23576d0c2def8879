#pragma once
// One HTTP/1.1 connection: wires the C parser to a ByteStream, turns each request head
// into an HttpRequest for the route, streams its body with back-pressure, writes the
// answer and goes on with the next request of a kept-alive connection. Requests are
// answered in order: the next one is not parsed before the current one has its answer.
//
// Limits against hostile peers: the request line and headers together are bounded
// (431), a head must be complete within a time limit (else the connection is closed),
// no request is read while earlier answers wait unread beyond a bound,
// and a request whose body length is ambiguous (content length together with a transfer
// coding, or a coding other than chunked) is refused with 400.
#include "transfer/http/byte_stream.h"
#include "core/clock.h"
#include "transfer/http/http_request.h"
#include <QObject>
#include <QTimer>
#include <functional>
#include <http_parser.h>
#include <memory>

namespace lk::http {

struct HttpLimits {
    // Request line and headers together.
    qsizetype maxHeadBytes = 16 * 1024;
    // A head must be complete this long after the connection opened or the previous
    // answer left; this is also how long a kept-alive connection may sit idle.
    int headTimeoutMs = 30'000;
    // A request body that makes no progress for this long (while we are ready for it)
    // ends its connection; one that keeps moving is never cut, however long it takes.
    int bodyIdleTimeoutMs = 30'000;
    // Body bytes queued for a route before reading pauses.
    qint64 bodyQueueBytes = 512 * 1024;
    // Bytes taken from the stream at once.
    qint64 readChunkBytes = 512 * 1024;
    // A body the route did not want is read and dropped up to this size; a longer one
    // ends the connection after the answer.
    qint64 discardBodyBytes = 256 * 1024;
    // Answers the peer has not taken yet; beyond this no further request is read until
    // they have gone, so a peer that never reads costs this much and no more.
    qint64 unsentAnswerBytes = 64 * 1024;
    // Connections open at once, in all and from one address. 0 takes a share of the
    // process's descriptor limit (see HttpServer).
    int maxConnections = 0;
    int maxConnectionsPerPeer = 64;
};

class HttpConnection final : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(const HttpRequestPtr &)>;
    // Called when an answer has been handed to the stream.
    using AnswerObserver = std::function<void(const HttpRequest &, int status)>;

    HttpConnection(std::unique_ptr<ByteStream> stream, RequestHandler handler,
                   AnswerObserver observer, HttpLimits limits = {}, QObject *parent = nullptr,
                   const Clock &clock = SystemClock::instance());
    ~HttpConnection() override;

    // Drops the connection at once; a request in progress sees its body fail.
    void abort();

    // Starts reading (call once the callbacks are connected).
    void start();

    // Between requests with nothing of the next one read: safe to drop for a newcomer.
    bool isIdle() const;
    // Since when it has been between requests (monotonic nanoseconds).
    qint64 idleSinceNs() const { return _idleSinceNs; }

Q_SIGNALS:
    // The stream has ended; the connection may be deleted (later).
    void finished();

private:
    friend class HttpRequest;
    enum class Phase { Head, Body, Complete };
    enum class Event { None, HeadersComplete, MessageComplete };

    static int _onMessageBegin(http_parser *parser);
    static int _onUrl(http_parser *parser, const char *at, size_t length);
    static int _onHeaderField(http_parser *parser, const char *at, size_t length);
    static int _onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int _onHeadersComplete(http_parser *parser);
    static int _onBody(http_parser *parser, const char *at, size_t length);
    static int _onMessageComplete(http_parser *parser);
    static const http_parser_settings &_settings();

    void _pump();
    void _dispatch();
    void _messageComplete();
    void _nextMessage();
    void _refuse(int status, const QByteArray &body);
    void _respond(HttpRequest *request, HttpResponse response);
    void _bodyTaken(HttpRequest *request);
    void _bodyWanted(HttpRequest *request);
    void _pipeReturned(HttpRequest *request);
    void _parseFailed(http_errno error);
    void _streamClosed();
    void _inputEnded();
    bool _waitingForBody() const;
    qint64 _movableBodyBytes() const;
    void _bodyProgress();
    void _bodyTimedOut();
    void _shutdown(const QString &reason, bool graceful);
    QString _validateHead();

    std::unique_ptr<ByteStream> _stream;
    RequestHandler _handler;
    AnswerObserver _observer;
    HttpLimits _limits;
    const Clock &_clock;
    http_parser _parser{};
    QTimer _headTimer;
    // Checks, now and then, that a body being waited for is still moving.
    QTimer _bodyTimer;
    qint64 _bodyProgressNs = 0;
    qint64 _idleSinceNs = 0;

    Phase _phase = Phase::Head;
    Event _event = Event::None;
    qsizetype _headBytes = 0;
    QByteArray _pending;
    qsizetype _pendingOffset = 0;

    // The head being parsed.
    QByteArray _url;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    bool _lastWasValue = false;
    qint64 _arrivalMs = 0;
    qint64 _arrivalNs = 0;
    int _headError = 0;

    HttpRequestPtr _request;
    bool _answered = false;
    bool _discarding = false;
    bool _expectContinue = false;
    bool _continueSent = false;

    bool _closeAfterAnswer = false;
    bool _blockedOnQueue = false;
    // Every pipe of the body is with the disk worker or full.
    bool _blockedOnPipes = false;
    bool _blockedOnAnswers = false;
    // The peer has finished sending (its side is shut), seen once every byte before the
    // end was parsed.
    bool _peerDone = false;
    bool _closed = false;
    bool _finished = false;
    bool _pumping = false;
    bool _pumpAgain = false;
    bool _started = false;
};

} // namespace lk::http
