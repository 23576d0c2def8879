#pragma once
// The HTTP listener: accepts TCP connections, runs each as an HttpConnection with the
// router behind it, writes the request log (one line per answer on standard output) and
// can close every connection at once. It keeps the number of connections, in all and per
// peer address, below what the process's descriptors allow: at a limit, the connection
// idle the longest makes room for a newcomer, and with none idle the newcomer is turned
// away with 503. When descriptors run out all the same, accepting pauses until a
// connection ends or a moment has passed, rather than failing again at once.
#include "transfer/http/body_pipe.h"
#include "transfer/http/http_connection.h"
#include "transfer/http/http_router.h"
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

namespace lk::http {

class HttpServer final : public QObject {
    Q_OBJECT
public:
    // Arrival stamps, durations and idle limits are read from `clock`.
    explicit HttpServer(HttpRouter router, HttpLimits limits = {}, QObject *parent = nullptr,
                        const Clock &clock = SystemClock::instance());
    ~HttpServer() override;

    // Binds and listens; false with errorString() on failure.
    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const { return _tcp.isListening(); }
    quint16 port() const { return _tcp.isListening() ? _tcp.serverPort() : 0; }
    QString errorString() const { return _tcp.errorString(); }
    // Stops listening and drops every open connection at once.
    void close();
    qsizetype connectionCount() const { return _connections.size(); }
    // The most connections open at once, in all (from the limits, or a share of the
    // descriptor limit when they give none).
    int connectionCap() const { return _cap; }

    // Descriptors kept free when the cap comes from the descriptor limit: the body pipes
    // uploads may hold (two descriptors each) and 64 for everything else the process
    // opens; every connection may hold a file besides its socket.
    static constexpr int kReservedDescriptors = 64 + 2 * BodyPipe::kBudget;
    static constexpr int kAcceptRetryMs = 200;

    // The request log is on unless turned off (benchmarks, noisy tests).
    void setRequestLogEnabled(bool enabled) { _logRequests = enabled; }

private:
    // Hands over accepted sockets as plain descriptors: connections read them directly.
    class Listener : public QTcpServer {
    public:
        explicit Listener(HttpServer *owner) : _owner(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override { _owner->_accept(descriptor); }

    private:
        HttpServer *_owner;
    };

    void _accept(qintptr descriptor);
    bool _makeRoom(const QHostAddress &peer);
    void _acceptFailed(QAbstractSocket::SocketError error);
    void _resumeAccepting();
    void _log(const HttpRequest &request, int status);

    HttpRouter _router;
    HttpLimits _limits;
    const Clock &_clock;
    // Log lines are flushed in batches, a moment after the first unflushed one.
    QTimer _logFlush;
    Listener _tcp{this};
    // Each open connection with its peer's address, and the count per address.
    QHash<HttpConnection *, QHostAddress> _connections;
    QHash<QHostAddress, int> _perPeer;
    int _cap = 0;
    QTimer _acceptRetry;
    bool _acceptPaused = false;
    bool _logRequests = true;
};

// One request-log line: arrival time, duration, method, status, path without the query.
QByteArray requestLogLine(const HttpRequest &request, int status, qint64 durationNs);

} // namespace lk::http
