#include "transfer/http/http_server.h"
#include "transfer/http/tcp_byte_stream.h"
#include <chrono>
#include <cstdio>
#include <ctime>

namespace lk::http {

HttpServer::HttpServer(HttpRouter router, HttpLimits limits, QObject *parent)
    : QObject(parent), _router(std::move(router)), _limits(limits)
{
    _logFlush.setSingleShot(true);
    _logFlush.setInterval(50);
    connect(&_logFlush, &QTimer::timeout, this, [] { std::fflush(stdout); });
}

HttpServer::~HttpServer()
{
    close();
    std::fflush(stdout);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return _tcp.listen(address, port);
}

void HttpServer::close()
{
    _tcp.close();
    const auto connections = _connections;
    _connections.clear();
    for (HttpConnection *connection : connections) {
        connection->disconnect(this);
        connection->abort();
        connection->deleteLater();
    }
}

void HttpServer::_accept(qintptr descriptor)
{
    auto stream = std::make_unique<TcpByteStream>(descriptor);
    auto *connection = new HttpConnection(
        std::move(stream), [this](const HttpRequestPtr &request) { _router.handle(request); },
        [this](const HttpRequest &request, int status) { _log(request, status); }, _limits, this);
    _connections.insert(connection);
    connect(connection, &HttpConnection::finished, this, [this, connection] {
        _connections.remove(connection);
        connection->deleteLater();
    });
    connection->start();
}

QByteArray requestLogLine(const HttpRequest &request, int status, qint64 durationNs)
{
    // ISO 8601 in UTC with milliseconds, formatted by hand: this runs for every answer.
    const qint64 ms = request.arrivalTime().toMSecsSinceEpoch();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
    QByteArray line(stamp);
    line += ' ';
    line += QByteArray::number(double(durationNs) / 1e6, 'f', 3);
    line += "ms ";
    line += request.method();
    line += ' ';
    line += QByteArray::number(status);
    line += ' ';
    // The path as sent; control bytes would let a peer forge log lines.
    QByteArray path = request.path().toUtf8();
    for (char &c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    line += path;
    line += '\n';
    return line;
}

void HttpServer::_log(const HttpRequest &request, int status)
{
    if (!_logRequests)
        return;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const QByteArray line = requestLogLine(request, status, now - request.arrivalNs());
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // One write per batch of answers, not one per answer.
    if (!_logFlush.isActive())
        _logFlush.start();
}

} // namespace lk::http
