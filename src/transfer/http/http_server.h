#pragma once
// The HTTP listener: accepts TCP connections, runs each as an HttpConnection with the
// router behind it, writes the request log (one line per answer on standard output) and
// can close every connection at once.
#include "transfer/http/http_connection.h"
#include "transfer/http/http_router.h"
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpServer>

namespace lk::http {

class HttpServer final : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpRouter router, HttpLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    // Binds and listens; false with errorString() on failure.
    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const { return _tcp.isListening(); }
    quint16 port() const { return _tcp.isListening() ? _tcp.serverPort() : 0; }
    QString errorString() const { return _tcp.errorString(); }
    QAbstractSocket::SocketError serverError() const { return _tcp.serverError(); }
    // Stops listening and drops every open connection at once.
    void close();
    qsizetype connectionCount() const { return _connections.size(); }

    // The request log is on unless turned off (benchmarks, noisy tests).
    void setRequestLogEnabled(bool enabled) { _logRequests = enabled; }

    // Bytes Qt may buffer per socket before it stops reading from the kernel.
    static constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;

private:
    void _accept();
    void _log(const HttpRequest &request, int status) const;

    HttpRouter _router;
    HttpLimits _limits;
    QTcpServer _tcp;
    QSet<HttpConnection *> _connections;
    bool _logRequests = true;
};

// One request-log line: arrival time, duration, method, status, path without the query.
QByteArray requestLogLine(const HttpRequest &request, int status, qint64 durationNs);

} // namespace lk::http
