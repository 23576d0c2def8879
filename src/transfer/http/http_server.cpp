#include "transfer/http/http_server.h"
#include "transfer/http/tcp_byte_stream.h"
#include <cstdio>
#include <ctime>
#include <limits>
#include <sys/resource.h>

namespace lk::http {

namespace {

int connectionCapFor(const HttpLimits &limits)
{
    if (limits.maxConnections > 0)
        return limits.maxConnections;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY)
        return 1024;
    const rlim_t usable = descriptors.rlim_cur > rlim_t(HttpServer::kReservedDescriptors)
        ? descriptors.rlim_cur - rlim_t(HttpServer::kReservedDescriptors)
        : 0;
    // A socket and a file each; a few connections whatever the limit.
    return int(qBound<rlim_t>(8, usable / 2, 4096));
}

constexpr QByteArrayView kBusyAnswer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                                       "Content-Length: 4\r\nConnection: close\r\n\r\nbusy";

} // namespace

HttpServer::HttpServer(HttpRouter router, HttpLimits limits, QObject *parent, const Clock &clock)
    : QObject(parent), _router(std::move(router)), _limits(limits), _clock(clock), _cap(connectionCapFor(limits))
{
    _logFlush.setSingleShot(true);
    _logFlush.setInterval(50);
    connect(&_logFlush, &QTimer::timeout, this, [] { std::fflush(stdout); });
    _acceptRetry.setSingleShot(true);
    connect(&_acceptRetry, &QTimer::timeout, this, &HttpServer::_resumeAccepting);
    connect(&_tcp, &QTcpServer::acceptError, this, &HttpServer::_acceptFailed);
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
    _acceptRetry.stop();
    _acceptPaused = false;
    const QList<HttpConnection *> connections = _connections.keys();
    _connections.clear();
    _perPeer.clear();
    for (HttpConnection *connection : connections) {
        connection->disconnect(this);
        connection->abort();
        connection->deleteLater();
    }
}

void HttpServer::_accept(qintptr descriptor)
{
    const QHostAddress peer = TcpByteStream::peerAddressOf(descriptor);
    if (!_makeRoom(peer)) {
        TcpByteStream::refuse(descriptor, kBusyAnswer);
        return;
    }
    auto stream = std::make_unique<TcpByteStream>(descriptor);
    auto *connection = new HttpConnection(
        std::move(stream), [this](const HttpRequestPtr &request) { _router.handle(request); },
        [this](const HttpRequest &request, int status) { _log(request, status); }, _limits, this, _clock);
    _connections.insert(connection, peer);
    ++_perPeer[peer];
    connect(connection, &HttpConnection::finished, this, [this, connection] {
        const auto it = _connections.constFind(connection);
        if (it != _connections.cend()) {
            const auto count = _perPeer.find(*it);
            if (count != _perPeer.end() && --*count <= 0)
                _perPeer.erase(count);
            _connections.erase(it);
        }
        connection->deleteLater();
        // A descriptor has come free.
        if (_acceptPaused)
            _resumeAccepting();
    });
    connection->start();
}

bool HttpServer::_makeRoom(const QHostAddress &peer)
{
    const int perPeerCap = _limits.maxConnectionsPerPeer > 0 ? _limits.maxConnectionsPerPeer
                                                             : std::numeric_limits<int>::max();
    const bool peerFull = _perPeer.value(peer) >= perPeerCap;
    if (!peerFull && _connections.size() < _cap)
        return true;
    // The connection idle the longest (of this peer, when it is the peer that is at its
    // limit) makes room; one in the middle of a request never does.
    HttpConnection *oldest = nullptr;
    qint64 oldestSince = std::numeric_limits<qint64>::max();
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        if ((peerFull && it.value() != peer) || !it.key()->isIdle())
            continue;
        if (it.key()->idleSinceNs() < oldestSince) {
            oldest = it.key();
            oldestSince = it.key()->idleSinceNs();
        }
    }
    if (!oldest)
        return false;
    oldest->abort(); // ends it now: its finished() takes it off the lists
    return _connections.size() < _cap && _perPeer.value(peer) < perPeerCap;
}

void HttpServer::_acceptFailed(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error);
    // Out of descriptors, most likely: trying again at once would only fail again.
    if (!_tcp.isListening())
        return;
    _tcp.pauseAccepting();
    _acceptPaused = true;
    if (!_acceptRetry.isActive())
        _acceptRetry.start(kAcceptRetryMs);
}

void HttpServer::_resumeAccepting()
{
    if (!_acceptPaused || !_tcp.isListening())
        return;
    _acceptPaused = false;
    _acceptRetry.stop();
    _tcp.resumeAccepting();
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
    const QByteArray line = requestLogLine(request, status, _clock.monotonicNs() - request.arrivalNs());
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // One write per batch of answers, not one per answer.
    if (!_logFlush.isActive())
        _logFlush.start();
}

} // namespace lk::http
