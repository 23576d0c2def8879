#include "transfer/http/http_request.h"
#include "transfer/http/http_connection.h"
#include <QTimer>
#include <algorithm>

namespace lk::http {

QString decodeFormComponent(QByteArray component)
{
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

std::optional<QString> HttpRequest::queryValue(const QString &name) const
{
    if (!_queryItems) {
        _queryItems.emplace();
        for (const QByteArray &pair : _query.split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            _queryItems->append({decodeFormComponent(eq < 0 ? pair : pair.left(eq)),
                                 eq < 0 ? QString() : decodeFormComponent(pair.mid(eq + 1))});
        }
    }
    // A repeated name gives its last value.
    for (auto it = _queryItems->crbegin(); it != _queryItems->crend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

QByteArray HttpRequest::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : _headers)
        if (name == lowerName)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &header : _headers)
        if (header.first == lowerName)
            return true;
    return false;
}

QByteArray HttpRequest::contentCharset() const
{
    const QList<QByteArray> parts = header("content-type").split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

QString HttpRequest::remoteAddressText() const
{
    if (_remoteAddress.isNull())
        return QStringLiteral("0.0.0.0");
    bool isV4 = false;
    const quint32 v4 = _remoteAddress.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    return _remoteAddress.toString();
}

std::optional<QByteArray> HttpRequest::takeChunk()
{
    std::optional<BodyPiece> piece = takePiece();
    if (!piece)
        return std::nullopt;
    return std::move(piece->bytes);
}

std::optional<HttpRequest::BodyPiece> HttpRequest::takePiece()
{
    _wantBody();
    if (_chunks.empty())
        return std::nullopt;
    BodyPiece piece = std::move(_chunks.front());
    _chunks.pop_front();
    // Before anything else can run (the connection goes on reading below): the pipe is
    // the taker's until it gives it back.
    if (piece.pipe)
        piece.pipe->handOut();
    _queuedBytes -= piece.size();
    if (auto *connection = _connection.data())
        connection->_bodyTaken(this);
    return piece;
}

void HttpRequest::setBodyListener(std::function<void()> listener)
{
    _listener = std::move(listener);
    _wantBody();
}

void HttpRequest::_wantBody()
{
    if (_bodyWanted)
        return;
    _bodyWanted = true;
    if (auto *connection = _connection.data())
        connection->_bodyWanted(this);
}

void HttpRequest::respond(HttpResponse response)
{
    if (_answered)
        return;
    _answered = true;
    if (auto *connection = _connection.data())
        connection->_respond(this, std::move(response));
}

void HttpRequest::_push(QByteArray chunk)
{
    _queuedBytes += chunk.size();
    _chunks.push_back({std::move(chunk), 0});
}

void HttpRequest::setBodyPipes(QList<BodyPipePtr> pipes)
{
    _pipes = std::move(pipes);
    for (const BodyPipePtr &pipe : std::as_const(_pipes))
        pipe->onReturned = [connection = _connection, request = weak_from_this()] {
            const HttpRequestPtr self = request.lock();
            if (self && connection)
                connection->_pipeReturned(self.get());
        };
}

void HttpRequest::_pushMoved(const BodyPipePtr &pipe, qint64 bytes)
{
    _queuedBytes += bytes;
    // Moves into one pipe without a chunk in between: one piece for all of them.
    if (!_chunks.empty() && _chunks.back().pipe == pipe)
        _chunks.back().inPipe += bytes;
    else
        _chunks.push_back({QByteArray(), bytes, pipe});
    _lastPipeFull = false;
}

BodyPipePtr HttpRequest::_pipeToFill() const
{
    if (!_chunks.empty() && _chunks.back().pipe && !_lastPipeFull && !_chunks.back().pipe->busy())
        return _chunks.back().pipe;
    for (const BodyPipePtr &pipe : _pipes) {
        if (pipe->busy())
            continue;
        const bool holdsPiece = std::any_of(_chunks.cbegin(), _chunks.cend(),
                                            [&pipe](const BodyPiece &piece) { return piece.pipe == pipe; });
        if (!holdsPiece)
            return pipe;
    }
    return nullptr;
}

void HttpRequest::_end()
{
    _ended = true;
}

void HttpRequest::_fail(const QString &error)
{
    if (_failed || _ended)
        return;
    _failed = true;
    _error = error;
    _chunks.clear();
    _queuedBytes = 0;
}

void HttpRequest::setDisconnectListener(std::function<void()> listener)
{
    _disconnectListener = std::move(listener);
}

void HttpRequest::_disconnect(const QString &reason)
{
    _fail(reason);
    _pipes.clear();
    _connection = nullptr;
    _tellDisconnected();
}

void HttpRequest::_tellDisconnected()
{
    // Never resume a waiting route from inside the connection's own call stack.
    QTimer::singleShot(0, [request = shared_from_this()] {
        request->_notify();
        if (!request->_answered)
            if (auto listener = std::exchange(request->_disconnectListener, nullptr))
                listener();
    });
}

void HttpRequest::_notify()
{
    if (!_listener || !bodyReady())
        return;
    auto listener = std::exchange(_listener, nullptr);
    listener();
}

} // namespace lk::http
