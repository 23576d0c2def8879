#include "transfer/http/http_connection.h"
#include <QMetaObject>
#include <cstring>

namespace lk::http {

namespace {

HttpConnection *self(http_parser *parser)
{
    return static_cast<HttpConnection *>(parser->data);
}

// Splits a request target into its raw path and raw query. Origin form is the usual
// case; the absolute form is read with the parser library's URL reader.
void splitTarget(const QByteArray &target, QString &path, QByteArray &query)
{
    if (target.startsWith('/')) {
        qsizetype end = target.indexOf('#');
        if (end < 0)
            end = target.size();
        const qsizetype question = target.indexOf('?');
        if (question >= 0 && question < end) {
            path = QString::fromUtf8(target.left(question));
            query = target.mid(question + 1, end - question - 1);
        } else {
            path = QString::fromUtf8(target.left(end));
        }
        return;
    }
    http_parser_url url;
    http_parser_url_init(&url);
    if (http_parser_parse_url(target.constData(), size_t(target.size()), 0, &url) == 0) {
        if (url.field_set & (1 << UF_PATH))
            path = QString::fromUtf8(target.mid(url.field_data[UF_PATH].off, url.field_data[UF_PATH].len));
        if (url.field_set & (1 << UF_QUERY))
            query = target.mid(url.field_data[UF_QUERY].off, url.field_data[UF_QUERY].len);
        return;
    }
    path = QString::fromUtf8(target);
}

} // namespace

const http_parser_settings &HttpConnection::_settings()
{
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = &HttpConnection::_onMessageBegin;
        s.on_url = &HttpConnection::_onUrl;
        s.on_header_field = &HttpConnection::_onHeaderField;
        s.on_header_value = &HttpConnection::_onHeaderValue;
        s.on_headers_complete = &HttpConnection::_onHeadersComplete;
        s.on_body = &HttpConnection::_onBody;
        s.on_message_complete = &HttpConnection::_onMessageComplete;
        return s;
    }();
    return settings;
}

HttpConnection::HttpConnection(std::unique_ptr<ByteStream> stream, RequestHandler handler,
                               AnswerObserver observer, HttpLimits limits, QObject *parent, const Clock &clock)
    : QObject(parent), _stream(std::move(stream)), _handler(std::move(handler)),
      _observer(std::move(observer)), _limits(limits), _clock(clock)
{
    http_parser_init(&_parser, HTTP_REQUEST);
    _parser.data = this;
    _headTimer.setSingleShot(true);
    connect(&_headTimer, &QTimer::timeout, this, [this] {
        if (_phase == Phase::Head)
            _shutdown(QStringLiteral("no complete request head in time"), false);
    });
    _bodyTimer.setSingleShot(true);
    connect(&_bodyTimer, &QTimer::timeout, this, &HttpConnection::_bodyTimedOut);
    _stream->onReadable = [this] { _pump(); };
    _stream->onClosed = [this] { _streamClosed(); };
    _stream->onPeerFinished = [this] {
        _peerDone = true;
        // Bytes that came before the end are parsed first; the end is dealt with once
        // the reader gets to it.
        if (_phase == Phase::Complete)
            _inputEnded();
        else
            _pump();
    };
    _stream->onDrained = [this] {
        if (std::exchange(_blockedOnAnswers, false))
            _pump();
    };
}

HttpConnection::~HttpConnection()
{
    _stream->onReadable = nullptr;
    _stream->onClosed = nullptr;
    _stream->onDrained = nullptr;
    _stream->onPeerFinished = nullptr;
    if (!_closed) {
        _closed = true;
        if (_request)
            _request->_disconnect(QStringLiteral("connection closed"));
        _stream->abort();
    }
}

void HttpConnection::start()
{
    if (_started)
        return;
    _started = true;
    _idleSinceNs = _clock.monotonicNs();
    _headTimer.start(_limits.headTimeoutMs);
    _pump();
}

bool HttpConnection::isIdle() const
{
    return !_closed && _phase == Phase::Head && _headBytes == 0 && _pendingOffset >= _pending.size();
}

void HttpConnection::abort()
{
    _shutdown(QStringLiteral("connection closed by the server"), false);
}

// --- parser callbacks: each one small; the work happens in _pump between them -------

int HttpConnection::_onMessageBegin(http_parser *parser)
{
    HttpConnection *c = self(parser);
    c->_url.clear();
    c->_headers.clear();
    c->_lastWasValue = false;
    c->_headError = 0;
    c->_arrivalMs = c->_clock.nowMs();
    c->_arrivalNs = c->_clock.monotonicNs();
    return 0;
}

int HttpConnection::_onUrl(http_parser *parser, const char *at, size_t length)
{
    self(parser)->_url.append(at, qsizetype(length));
    return 0;
}

int HttpConnection::_onHeaderField(http_parser *parser, const char *at, size_t length)
{
    HttpConnection *c = self(parser);
    // Names and values may come in several pieces; a name piece after a value starts
    // the next header.
    if (c->_lastWasValue || c->_headers.isEmpty())
        c->_headers.append(std::pair<QByteArray, QByteArray>());
    c->_headers.last().first.append(at, qsizetype(length));
    c->_lastWasValue = false;
    return 0;
}

int HttpConnection::_onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    HttpConnection *c = self(parser);
    if (c->_headers.isEmpty())
        c->_headers.append(std::pair<QByteArray, QByteArray>());
    c->_headers.last().second.append(at, qsizetype(length));
    c->_lastWasValue = true;
    return 0;
}

int HttpConnection::_onHeadersComplete(http_parser *parser)
{
    HttpConnection *c = self(parser);
    for (auto &[name, value] : c->_headers) {
        name = name.toLower();
        value = value.trimmed();
    }
    const QString problem = c->_validateHead();
    if (!problem.isEmpty()) {
        c->_headError = 400;
        return -1;
    }
    c->_event = Event::HeadersComplete;
    // Stop here: the route looks at the head before any of the body is read.
    http_parser_pause(parser, 1);
    return 0;
}

int HttpConnection::_onBody(http_parser *parser, const char *at, size_t length)
{
    HttpConnection *c = self(parser);
    if (c->_discarding || !c->_request || c->_request->_failed)
        return 0;
    const char *buffer = c->_pending.constData();
    if (at == buffer && qsizetype(length) == c->_pending.size())
        c->_request->_push(c->_pending); // the whole read is body: share it, no copy
    else
        c->_request->_push(QByteArray(at, qsizetype(length)));
    return 0;
}

int HttpConnection::_onMessageComplete(http_parser *parser)
{
    HttpConnection *c = self(parser);
    c->_event = Event::MessageComplete;
    // Stop after each request: the next one is parsed only once this one is answered.
    http_parser_pause(parser, 1);
    return 0;
}

static bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

static bool isFieldValue(const QByteArray &text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

QString HttpConnection::_validateHead()
{
    int codings = 0;
    for (const auto &[name, value] : _headers) {
        // The parser library lets some of these through; a name with a space in it is
        // read differently by different servers, which is how requests get smuggled.
        if (!isToken(name) || !isFieldValue(value))
            return QStringLiteral("malformed header");
        if (name != "transfer-encoding")
            continue;
        ++codings;
        // Only a plain chunked body is understood; anything else would leave the body's
        // end open to interpretation.
        if (value.toLower() != "chunked")
            return QStringLiteral("unsupported transfer-encoding");
    }
    if (codings > 1)
        return QStringLiteral("repeated transfer-encoding");
    if (codings > 0 && (_parser.flags & F_CONTENTLENGTH))
        return QStringLiteral("content-length together with transfer-encoding");
    return {};
}

// --- the read loop ---------------------------------------------------------------

void HttpConnection::_pump()
{
    if (_closed || !_started)
        return;
    if (_pumping) {
        _pumpAgain = true;
        return;
    }
    _pumping = true;
    do {
        _pumpAgain = false;
        while (!_closed) {
            if (_phase == Phase::Complete)
                break;
            // Pipelined requests whose answers are not being read: take no more until
            // they have gone (the head time limit ends a peer that never reads them).
            if (_phase == Phase::Head && _stream->unsentBytes() > _limits.unsentAnswerBytes) {
                _blockedOnAnswers = true;
                break;
            }
            if (_phase == Phase::Body && !_discarding && _request->_queuedBytes >= _limits.bodyQueueBytes) {
                _blockedOnQueue = true;
                break;
            }
            if (_pendingOffset >= _pending.size()) {
                _pending.clear();
                _pendingOffset = 0;
                if (const qint64 movable = _movableBodyBytes(); movable > 0) {
                    const BodyPipePtr pipe = _request->_pipeToFill();
                    if (!pipe) {
                        _blockedOnPipes = true; // the disk worker gives one back soon
                        break;
                    }
                    const qint64 moved = _stream->moveInto(pipe, movable);
                    if (moved > 0) {
                        // What the parser would have counted off had it seen these bytes.
                        _parser.content_length -= quint64(moved);
                        _request->_pushMoved(pipe, moved);
                        _bodyProgress();
                        continue;
                    }
                    if (moved == ByteStream::kPipeFull) {
                        _request->_lastPipeFull = true; // on with another pipe, or wait for one
                        continue;
                    }
                    if (moved == 0) {
                        if (_peerDone)
                            _inputEnded();
                        break;
                    }
                    _request->_pipes.clear(); // this stream cannot: read the body instead
                }
                _pending = _stream->read(_limits.readChunkBytes);
                if (_pending.isEmpty()) {
                    if (_peerDone)
                        _inputEnded();
                    break;
                }
            }
            const bool inHead = _phase == Phase::Head;
            qsizetype length = _pending.size() - _pendingOffset;
            if (inHead) {
                length = qMin(length, _limits.maxHeadBytes - _headBytes);
                if (length <= 0) {
                    _refuse(431, QByteArrayLiteral("Request Header Fields Too Large"));
                    break;
                }
            }
            const size_t parsed = http_parser_execute(&_parser, &_settings(),
                                                      _pending.constData() + _pendingOffset, size_t(length));
            _pendingOffset += qsizetype(parsed);
            if (inHead)
                _headBytes += qsizetype(parsed);
            else if (parsed > 0)
                _bodyProgress();
            const http_errno error = HTTP_PARSER_ERRNO(&_parser);
            if (error == HPE_PAUSED) {
                http_parser_pause(&_parser, 0);
            } else if (error != HPE_OK) {
                _parseFailed(error);
                break;
            }
            const Event event = std::exchange(_event, Event::None);
            if (event == Event::HeadersComplete)
                _dispatch();
            else if (event == Event::MessageComplete)
                _messageComplete();
            else if (parsed == 0)
                break; // nothing moved; wait for more bytes
        }
        if (HttpRequestPtr request = _request)
            request->_notify();
    } while (_pumpAgain && !_closed);
    _pumping = false;
}

void HttpConnection::_parseFailed(http_errno error)
{
    if (_phase == Phase::Head) {
        if (error == HPE_HEADER_OVERFLOW)
            _refuse(431, QByteArrayLiteral("Request Header Fields Too Large"));
        else
            _refuse(_headError ? _headError : 400, QByteArrayLiteral("Bad Request"));
        return;
    }
    // A broken body (a bad chunk header, say): the peer gets 400 unless it already has
    // an answer, the route sees its body fail, and the connection ends.
    const QString reason = QStringLiteral("malformed request body: %1").arg(QLatin1String(http_errno_description(error)));
    if (!_answered) {
        _answered = true;
        _stream->write(HttpResponse::plain(400, QByteArrayLiteral("Bad Request")).serialize(false, QByteArrayLiteral("close")));
        if (_observer && _request)
            _observer(*_request, 400);
    }
    _shutdown(reason, true);
}

void HttpConnection::_dispatch()
{
    auto request = std::make_shared<HttpRequest>();
    request->_connection = this;
    request->_method = http_method_str(static_cast<http_method>(_parser.method));
    request->_target = _url;
    splitTarget(_url, request->_path, request->_query);
    request->_headers = std::move(_headers);
    _headers.clear();
    if (_parser.flags & F_CHUNKED)
        request->_contentLength = std::nullopt;
    else if (_parser.flags & F_CONTENTLENGTH)
        request->_contentLength = _parser.content_length;
    else
        request->_contentLength = 0;
    request->_remoteAddress = _stream->peerAddress();
    request->_arrivalMs = _arrivalMs;
    request->_arrivalNs = _arrivalNs;

    _request = request;
    _phase = Phase::Body;
    _answered = false;
    _discarding = false;
    _blockedOnQueue = false;
    _blockedOnPipes = false;
    _continueSent = false;
    _expectContinue = _parser.http_major == 1 && _parser.http_minor >= 1
        && request->header("expect").toLower() == "100-continue";
    _headTimer.stop();
    _bodyProgress();
    if (_parser.upgrade)
        _closeAfterAnswer = true; // no other protocol is spoken here
    _handler(request);
}

void HttpConnection::_messageComplete()
{
    if (_request)
        _request->_end();
    if (_answered)
        _nextMessage();
    else
        _phase = Phase::Complete;
}

void HttpConnection::_nextMessage()
{
    _request.reset();
    _phase = Phase::Head;
    _headBytes = 0;
    _answered = false;
    _discarding = false;
    _expectContinue = false;
    _continueSent = false;
    _blockedOnQueue = false;
    _blockedOnPipes = false;
    _idleSinceNs = _clock.monotonicNs();
    _headTimer.start(_limits.headTimeoutMs);
}

void HttpConnection::_bodyTaken(HttpRequest *request)
{
    if (request != _request.get() || !_blockedOnQueue)
        return;
    if (request->_queuedBytes < _limits.bodyQueueBytes) {
        _blockedOnQueue = false;
        _bodyProgress(); // the wait was ours, not the peer's
        // Directly: the chunk has left the queue already, and a route that takes a chunk
        // is never waiting on its listener at that moment.
        _pump();
    }
}

void HttpConnection::_pipeReturned(HttpRequest *request)
{
    if (request != _request.get() || !std::exchange(_blockedOnPipes, false))
        return;
    _bodyProgress(); // the wait was ours, not the peer's
    _pump();
}

void HttpConnection::_bodyWanted(HttpRequest *request)
{
    if (request != _request.get() || _closed || _answered || _phase != Phase::Body)
        return;
    if (_expectContinue && !_continueSent) {
        _continueSent = true;
        _stream->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
        _bodyProgress(); // the peer may start only now
    }
}

// --- answers and the end of the connection -----------------------------------------

void HttpConnection::_respond(HttpRequest *request, HttpResponse response)
{
    if (_closed || request != _request.get() || _answered)
        return;
    _answered = true;
    const bool bodyComplete = _phase == Phase::Complete;
    bool keepAlive = !_closeAfterAnswer && http_should_keep_alive(&_parser);
    if (!bodyComplete) {
        // Answered before the whole body arrived: drop the rest of a short body, and end
        // the connection rather than read a long one (or one the peer has not sent yet
        // because it waits for our permission).
        // Without a declared length or chunks there is no body at all; the parser keeps
        // the declared length that is still to come.
        const bool shortRest = !(_parser.flags & F_CHUNKED)
            && (!(_parser.flags & F_CONTENTLENGTH) || _parser.content_length <= quint64(_limits.discardBodyBytes));
        if ((_expectContinue && !_continueSent) || !shortRest)
            keepAlive = false;
        else
            _discarding = true;
        request->_chunks.clear();
        request->_queuedBytes = 0;
        request->_pipes.clear();
    }
    QByteArray connection;
    if (!keepAlive)
        connection = QByteArrayLiteral("close");
    else if (_parser.http_major == 1 && _parser.http_minor == 0)
        connection = QByteArrayLiteral("keep-alive");
    _stream->write(response.serialize(request->isHead(), connection));
    if (_observer)
        _observer(*request, response.status);
    if (!keepAlive) {
        _shutdown(QStringLiteral("connection closed after the answer"), true);
        return;
    }
    if (bodyComplete)
        _nextMessage();
    // Go on with the next request at once rather than through the event queue: an
    // answer never comes from inside our own parsing except while _pump runs (which
    // then just loops again), so this nests at most one level deep.
    _pump();
}

void HttpConnection::_refuse(int status, const QByteArray &body)
{
    if (_closed)
        return;
    _stream->write(HttpResponse::plain(status, body).serialize(false, QByteArrayLiteral("close")));
    if (_observer) {
        HttpRequest refused;
        refused._method = _url.isEmpty() ? QByteArrayLiteral("-")
                                         : QByteArray(http_method_str(static_cast<http_method>(_parser.method)));
        QByteArray query;
        splitTarget(_url, refused._path, query);
        refused._arrivalMs = _arrivalMs ? _arrivalMs : _clock.nowMs();
        refused._arrivalNs = _arrivalNs ? _arrivalNs : _clock.monotonicNs();
        _observer(refused, status);
    }
    _shutdown(QStringLiteral("request refused"), true);
}

void HttpConnection::_shutdown(const QString &reason, bool graceful)
{
    if (_closed)
        return;
    _closed = true;
    _headTimer.stop();
    _bodyTimer.stop();
    if (_request)
        _request->_disconnect(reason);
    if (graceful)
        _stream->closeAfterWriting();
    else
        _stream->abort();
}

void HttpConnection::_streamClosed()
{
    if (!_closed) {
        _closed = true;
        _headTimer.stop();
        _bodyTimer.stop();
        if (_request)
            _request->_disconnect(QStringLiteral("connection closed by the peer"));
    }
    if (!_finished) {
        _finished = true;
        Q_EMIT finished();
    }
}

// --- the peer's side of the stream ----------------------------------------------

void HttpConnection::_inputEnded()
{
    if (_closed)
        return;
    if (_phase == Phase::Body && !_discarding && _request && !_answered) {
        // A body cut short: the route still answers (it failed), and a peer that only
        // half-closed gets to read that answer; the body timer bounds the wait for it.
        if (!_request->_failed) {
            _closeAfterAnswer = true;
            _blockedOnQueue = false;
            _blockedOnPipes = false;
            _request->_fail(QStringLiteral("the peer stopped sending before the end of the body"));
            _bodyProgress();
        }
        return;
    }
    if (_phase == Phase::Complete) {
        // Waiting for its answer, the peer hung up or half-closed; the two look the same
        // from here. A route waiting on a person hears that the sender is gone, and
        // whatever the route answers still goes out, in case it reads.
        _closeAfterAnswer = true;
        if (_request)
            _request->_tellDisconnected();
        return;
    }
    // Between requests, or dropping the rest of an answered body: answers already
    // given still go out.
    _shutdown(QStringLiteral("connection closed by the peer"), true);
}

qint64 HttpConnection::_movableBodyBytes() const
{
    // Only the body of a declared length, once the parser stands inside it (everything
    // read so far is parsed), and never its last byte: the parser ends the request when it
    // sees that byte, and bytes beyond it belong to the next request and stay in the socket.
    if (_phase != Phase::Body || _discarding || _answered || !_request || _request->_pipes.isEmpty() || _request->_failed
        || (_parser.flags & F_CHUNKED) || !(_parser.flags & F_CONTENTLENGTH) || _parser.content_length <= 1
        || _pendingOffset < _pending.size())
        return 0;
    return qMin<qint64>(qint64(_parser.content_length - 1),
                        qMin(_limits.readChunkBytes, _limits.bodyQueueBytes - _request->_queuedBytes));
}

bool HttpConnection::_waitingForBody() const
{
    return !_closed && _phase == Phase::Body && !_blockedOnQueue && !_blockedOnPipes
        && !(_expectContinue && !_continueSent);
}

void HttpConnection::_bodyProgress()
{
    // Cheap enough for every read: the timer is armed once and looks at this stamp.
    _bodyProgressNs = _clock.monotonicNs();
    if (!_bodyTimer.isActive())
        _bodyTimer.start(_limits.bodyIdleTimeoutMs);
}

void HttpConnection::_bodyTimedOut()
{
    if (!_waitingForBody())
        return; // armed again when the wait is the peer's once more
    const qint64 idleMs = (_clock.monotonicNs() - _bodyProgressNs) / 1'000'000;
    if (idleMs < _limits.bodyIdleTimeoutMs) {
        _bodyTimer.start(int(_limits.bodyIdleTimeoutMs - idleMs));
        return;
    }
    _shutdown(QStringLiteral("no progress in the request body for %1 ms").arg(idleMs), false);
}

} // namespace lk::http
