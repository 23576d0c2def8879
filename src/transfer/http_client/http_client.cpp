/*
 * Sends POSTs through a pool of kept connections keyed by host and port. A repeatable request
 * takes the most recently kept idle connection; any other request opens a new one. post() retries
 * once on a new connection when a reused one proves stale, returns the connection to the pool when
 * it ends idle, and turns any status outside 200 to 299 into HttpStatusError. A connection's lost
 * signal removes it from the pool through a weak reference, so a client that is already gone is
 * not touched.
 */
#include "transfer/http_client/http_client.h"
#include "core/cancel_token.h"
#include "transfer/http_client/http_client_connection.h"

namespace lk {

namespace {
QString poolKey(const QString &host, quint16 port)
{
    return host + QLatin1Char('|') + QString::number(port);
}

QString statusText(int status, const QByteArray &body)
{
    QString text = QStringLiteral("HTTP ") + QString::number(status);
    QString detail = QString::fromUtf8(body).trimmed();
    if (detail.isEmpty())
        return text;
    // The trimmed body is cut to 300 characters plus "...", which keeps a long error page out of
    // the message.
    constexpr int kMaxDetail = 300;
    if (detail.size() > kMaxDetail)
        detail = detail.left(kMaxDetail) + QStringLiteral("...");
    return text + QStringLiteral(": ") + detail;
}
} // namespace

HttpStatusError::HttpStatusError(int status, QByteArray body)
    : HttpError(statusText(status, body)), _status(status), _body(std::move(body))
{
}

std::shared_ptr<HttpClient> HttpClient::create(HttpLimits limits)
{
    return std::shared_ptr<HttpClient>(new HttpClient(limits));
}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClientConnection> HttpClient::_newConnection(const QString &host, quint16 port)
{
    // Deleted later: the last reference may go inside one of the connection's own signals.
    std::shared_ptr<HttpClientConnection> connection(new HttpClientConnection(host, port),
                                                     [](HttpClientConnection *c) {
                                                         // Disconnecting first means the lost handler below
                                                         // cannot run for a connection the pool has already
                                                         // let go.
                                                         c->disconnect();
                                                         c->close();
                                                         c->deleteLater();
                                                     });
    std::weak_ptr<HttpClient> weakSelf = weak_from_this();
    HttpClientConnection *raw = connection.get();
    const QString key = poolKey(host, port);
    // With the connection itself as context, the handler dies with the connection, so the raw
    // pointer is never dereferenced after deletion; it is only compared.
    QObject::connect(raw, &HttpClientConnection::lost, raw, [weakSelf, raw, key] {
        if (auto self = weakSelf.lock()) {
            auto it = self->_idle.find(key);
            if (it == self->_idle.end())
                return;
            // Held until the pool is consistent again: dropping the last reference closes
            // the connection, which may signal again.
            std::shared_ptr<HttpClientConnection> keep;
            for (const auto &c : *it)
                if (c.get() == raw)
                    keep = c;
            it->removeIf([raw](const auto &c) { return c.get() == raw; });
            if (it->isEmpty())
                self->_idle.erase(it);
        }
    });
    return connection;
}

std::shared_ptr<HttpClientConnection> HttpClient::_takeIdle(const QString &key)
{
    auto it = _idle.find(key);
    // Kept connections that are no longer idle are popped and dropped, which closes them. An
    // emptied list is erased, so the hash never holds empty lists.
    while (it != _idle.end() && !it->isEmpty()) {
        auto connection = it->takeLast();
        if (connection->isIdle()) {
            if (it->isEmpty())
                _idle.erase(it);
            return connection;
        }
    }
    if (it != _idle.end())
        _idle.erase(it);
    return nullptr;
}

QCoro::Task<HttpResponse> HttpClient::post(HttpRequest request, std::shared_ptr<CancelToken> cancel)
{
    auto self = shared_from_this(); // the pool must outlive the wait even if its owner goes
    if (cancel && cancel->isCancelled())
        throw HttpCancelled(); // before a kept connection is taken and spoilt
    const QString key = poolKey(request.host, request.port);
    // A request that is not repeatable cannot be retried on a stale reuse, so it always starts on
    // a new connection.
    auto connection = request.repeatable ? _takeIdle(key) : nullptr;
    if (!connection)
        connection = _newConnection(request.host, request.port);
    for (int attempt = 0;; ++attempt) {
        bool retry = false;
        HttpResponse response;
        try {
            response = co_await connection->exchange(request, _limits, cancel);
        } catch (const HttpStaleConnection &) {
            // Only the first attempt of a repeatable request is retried; anything else reaches the
            // caller.
            if (attempt > 0 || !request.repeatable)
                throw;
            retry = true;
        }
        if (retry) {
            connection = _newConnection(request.host, request.port);
            continue;
        }
        // A connection is pooled before the status check, so an error status still leaves it
        // reusable.
        if (connection->isIdle())
            _idle[key].append(connection);
        if (response.status < 200 || response.status > 299)
            throw HttpStatusError(response.status, std::move(response.body));
        co_return response;
    }
}

} // namespace lk
