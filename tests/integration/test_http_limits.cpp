// What one peer can make the HTTP layer spend, tried with the attack itself on a real
// server on loopback: each row of the table is an attack, and what it may cost at most.
#include "transfer/http/http_coroutine.h"
#include "transfer/http/http_server.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace lk::http;

namespace {

constexpr QByteArrayView kRequest = "GET /hello HTTP/1.1\r\nHost: a\r\n\r\n";
// An upload that has sent its head and one byte of its body.
constexpr QByteArrayView kStartedUpload = "POST /upload HTTP/1.1\r\nContent-Length: 20\r\n\r\nx";

// The most the kernel may hold of our answers for one connection (its send buffer).
qint64 kernelSendBufferMax()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!file.open(QIODevice::ReadOnly))
        return 4 * 1024 * 1024;
    return file.readAll().simplified().split(' ').value(2).toLongLong();
}

// A client on a raw non-blocking socket that reads nothing unless told to. `from` picks
// the loopback address it comes from, so that one test can be several peers.
class RawClient {
public:
    explicit RawClient(quint16 port, const char *from = "127.0.0.1") : _port(port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small window: what the server answers stays on its side.
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        if (::bind(_fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0)
            qFatal("cannot bind to %s", from);
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    RawClient(const RawClient &) = delete;
    ~RawClient() { ::close(_fd); }

    // Connects without waiting for the server to accept (the kernel completes it).
    void connect()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            qFatal("cannot connect");
    }
    void send(QByteArrayView bytes) { QVERIFY(::send(_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()); }

    // Sends `bytes` again and again while the server takes them, for at most `limitMs`,
    // stopping once nothing has gone out for `stallMs`; returns the bytes sent.
    qint64 flood(const QByteArray &bytes, int limitMs, int stallMs)
    {
        qint64 sent = 0;
        QElapsedTimer total, stalled;
        total.start();
        stalled.start();
        while (total.elapsed() < limitMs && stalled.elapsed() < stallMs) {
            // Whole copies only: a send that took part of one goes on where it stopped.
            const qsizetype offset = qsizetype(sent % bytes.size());
            const ssize_t n = ::send(_fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                stalled.restart();
            } else {
                QTest::qWait(5); // the server runs on this thread's event loop
            }
        }
        return sent;
    }
    // Reads whatever arrives for `ms`, running the event loop in between, or until the
    // server ends the connection.
    QByteArray read(int ms)
    {
        QByteArray received;
        char buffer[65536];
        QElapsedTimer timer;
        timer.start();
        // One look at least, however short the time.
        for (bool first = true; !_ended && (first || timer.elapsed() < ms); first = false) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                received.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                _ended = true;
            else
                QTest::qWait(5);
        }
        return received;
    }
    // Reads one answer with a Content-Length (all ours have one), for at most `ms`.
    QByteArray readAnswer(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!_ended && timer.elapsed() < ms) {
            _buffer += read(5);
            const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                continue;
            const qsizetype at = _buffer.toLower().indexOf("content-length:");
            const qsizetype lineEnd = _buffer.indexOf("\r\n", at);
            const qsizetype length = at < 0 ? 0 : _buffer.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
            if (_buffer.size() >= headEnd + 4 + length) {
                const QByteArray answer = _buffer.left(headEnd + 4 + length);
                _buffer.remove(0, answer.size());
                return answer;
            }
        }
        return std::exchange(_buffer, {});
    }
    // Whether the server has ended the connection (reads what is left on the way).
    bool ended(int withinMs)
    {
        read(withinMs);
        return _ended;
    }

private:
    quint16 _port;
    int _fd = -1;
    bool _ended = false;
    QByteArray _buffer;
};

qint64 processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Reads a body to its end, one chunk at a time, and says how many bytes came.
QCoro::Task<HttpResponse> upload(HttpRequestPtr request, std::shared_ptr<int> failures)
{
    qint64 received = 0;
    try {
        while (std::optional<QByteArray> chunk = co_await nextBodyChunk(request))
            received += chunk->size();
    } catch (const HttpBodyError &) {
        ++*failures;
        throw;
    }
    co_return HttpResponse::text(200, QByteArray::number(received));
}

struct Server {
    explicit Server(HttpLimits limits) : bodyFailures(std::make_shared<int>(0)), limits(limits)
    {
        HttpRouter router;
        router.add("GET", "/hello", [this](const HttpRequestPtr &r) {
            ++answered;
            r->respond(HttpResponse::text(200, "hello"));
        });
        router.add("POST", "/upload", coroutineRoute([f = bodyFailures](HttpRequestPtr r) { return upload(std::move(r), f); }));
        http = std::make_unique<HttpServer>(std::move(router), limits);
        http->setRequestLogEnabled(false);
        if (!http->listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen");
    }
    quint16 port() const { return http->port(); }

    qint64 answered = 0;
    std::shared_ptr<int> bodyFailures;
    HttpLimits limits;
    std::unique_ptr<HttpServer> http;
};

bool isBusy(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 503");
}

enum class Attack { UnreadAnswers, ConnectionsFromOneAddress, ConnectionsAtTheTotalCap, StalledBody, NoDescriptorsLeft };

} // namespace

Q_DECLARE_METATYPE(Attack)

class TestHttpLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void attackIsBounded_data()
    {
        QTest::addColumn<Attack>("attack");
        QTest::newRow("pipelined requests whose answers are never read") << Attack::UnreadAnswers;
        QTest::newRow("started uploads from one address") << Attack::ConnectionsFromOneAddress;
        QTest::newRow("connections from many addresses") << Attack::ConnectionsAtTheTotalCap;
        QTest::newRow("a body that stops coming") << Attack::StalledBody;
        QTest::newRow("connections while descriptors are out") << Attack::NoDescriptorsLeft;
    }

    void attackIsBounded()
    {
        QFETCH(Attack, attack);
        switch (attack) {
        case Attack::UnreadAnswers:
            return unreadAnswers();
        case Attack::ConnectionsFromOneAddress:
            return connectionsFromOneAddress();
        case Attack::ConnectionsAtTheTotalCap:
            return connectionsAtTheTotalCap();
        case Attack::StalledBody:
            return stalledBody();
        case Attack::NoDescriptorsLeft:
            return noDescriptorsLeft();
        }
    }

private:
    // The answers that pile up in the process stay within the limit, whatever the peer
    // sends; once it reads, the rest of its requests are answered.
    void unreadAnswers()
    {
        Server s{HttpLimits{}};
        const qint64 answerBytes = HttpResponse::text(200, "hello").serialize(false, {}).size();
        RawClient client(s.port());
        client.connect();
        const QByteArray burst = kRequest.toByteArray().repeated(2000);
        const qint64 sent = client.flood(burst, 6000, 1500);
        const qint64 requests = sent / kRequest.size();
        QTest::qWait(100);

        // At most what the kernel holds for the peer, plus the limit, plus one answer.
        const qint64 bound = kernelSendBufferMax() + s.limits.unsentAnswerBytes + answerBytes;
        qInfo("sent %lld requests (%lld bytes); %lld answered (%lld answer bytes, bound %lld)", requests, sent,
              s.answered, s.answered * answerBytes, bound);
        QVERIFY2(s.answered * answerBytes <= bound, "answers were queued beyond the limit");
        QVERIFY2(s.answered < requests, "the peer sent no more than was answered: no attack took place");

        // A peer that reads again is served again.
        QTRY_VERIFY_WITH_TIMEOUT((client.read(50), s.answered == requests), 20000);
    }

    // One address opens more busy connections than it may: the surplus is turned away
    // at once, and another address is still served.
    void connectionsFromOneAddress()
    {
        HttpLimits limits;
        limits.maxConnectionsPerPeer = 8;
        limits.maxConnections = 64;
        Server s(limits);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 12; ++i) {
            clients.push_back(std::make_unique<RawClient>(s.port()));
            clients.back()->connect();
            clients.back()->send(kStartedUpload);
            QTest::qWait(5);
        }
        QTRY_COMPARE(s.http->connectionCount(), 8);
        for (int i = 8; i < 12; ++i) {
            QVERIFY2(isBusy(clients[size_t(i)]->readAnswer(2000)), "a connection over the address's limit was kept");
            QVERIFY(clients[size_t(i)]->ended(1000));
        }
        for (int i = 0; i < 8; ++i)
            QVERIFY(!clients[size_t(i)]->ended(0));
        QCOMPARE(s.http->connectionCount(), 8);

        RawClient other(s.port(), "127.0.0.2");
        other.connect();
        other.send(kRequest);
        QVERIFY(other.readAnswer(2000).startsWith("HTTP/1.1 200"));
    }

    // At the total cap the connection idle the longest makes room for a newcomer; with
    // none idle, the newcomer is turned away and nobody busy is dropped.
    void connectionsAtTheTotalCap()
    {
        HttpLimits limits;
        limits.maxConnections = 4;
        Server s(limits);
        RawClient idle1(s.port(), "127.0.0.2"), idle2(s.port(), "127.0.0.3");
        for (RawClient *c : {&idle1, &idle2}) {
            c->connect();
            c->send(kRequest);
            QVERIFY(c->readAnswer(2000).startsWith("HTTP/1.1 200"));
        }
        RawClient busy1(s.port(), "127.0.0.4"), busy2(s.port(), "127.0.0.5");
        for (RawClient *c : {&busy1, &busy2}) {
            c->connect();
            c->send(kStartedUpload);
        }
        QTRY_COMPARE(s.http->connectionCount(), 4);

        RawClient newcomer(s.port(), "127.0.0.6");
        newcomer.connect();
        newcomer.send(kRequest);
        QVERIFY(newcomer.readAnswer(2000).startsWith("HTTP/1.1 200"));
        QVERIFY2(idle1.ended(1000), "the oldest idle connection was not dropped");
        QVERIFY(!idle2.ended(0));

        // Everybody busy now: the next one is turned away.
        idle2.send(kStartedUpload);
        newcomer.send(kStartedUpload);
        QTest::qWait(50);
        RawClient late(s.port(), "127.0.0.7");
        late.connect();
        QVERIFY(isBusy(late.readAnswer(2000)));
        for (RawClient *c : {&idle2, &busy1, &busy2, &newcomer})
            QVERIFY(!c->ended(0));
        QCOMPARE(s.http->connectionCount(), 4);
        QCOMPARE(*s.bodyFailures, 0);
    }

    // A body that stops coming ends its connection, and the route hears of it; one that
    // keeps coming, however slowly and for however long, is never cut.
    void stalledBody()
    {
        HttpLimits limits;
        limits.bodyIdleTimeoutMs = 400;
        limits.headTimeoutMs = 400;
        Server s(limits);
        RawClient stalled(s.port()), slow(s.port(), "127.0.0.2");
        stalled.connect();
        slow.connect();
        stalled.send(kStartedUpload);
        slow.send(kStartedUpload);
        QElapsedTimer timer;
        timer.start();
        // 19 more bytes, one every 150 ms: about 3 s, far over both time limits.
        for (int i = 0; i < 19; ++i) {
            QTest::qWait(150);
            slow.send("y");
        }
        QVERIFY(stalled.ended(0));
        QCOMPARE(*s.bodyFailures, 1);
        QVERIFY(slow.readAnswer(2000).startsWith("HTTP/1.1 200"));
        QVERIFY(timer.elapsed() > 2 * limits.bodyIdleTimeoutMs);
        QCOMPARE(s.http->connectionCount(), 1); // the slow one, kept alive
    }

    // When the process has no descriptor left, waiting connections cost no CPU and are
    // served once descriptors come free again.
    void noDescriptorsLeft()
    {
        Server s{HttpLimits{}};
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(std::make_unique<RawClient>(s.port()));

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        std::vector<int> fillers;
        const auto restore = qScopeGuard([&] {
            for (int fd : fillers)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &saved);
        });
        // A low limit just above what is open, then every remaining descriptor taken.
        int highest = 0;
        for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
            highest = qMax(highest, entry.fileName().toInt());
        rlimit low = saved;
        low.rlim_cur = rlim_t(highest + 16);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int i = 0; i < highest + 16; ++i) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            fillers.push_back(fd);
        }
        QCOMPARE(errno, EMFILE);

        for (auto &client : clients) {
            client->connect();
            client->send(kRequest);
        }
        const qint64 cpuBefore = processCpuMs();
        QTest::qWait(1000);
        const qint64 cpuMs = processCpuMs() - cpuBefore;
        qInfo("CPU while out of descriptors: %lld ms in 1 s", cpuMs);
        QVERIFY2(cpuMs < 300, "the server spins on accept while descriptors are out");

        for (int fd : fillers)
            ::close(fd);
        fillers.clear();
        for (auto &client : clients)
            QVERIFY2(client->readAnswer(3000).startsWith("HTTP/1.1 200"), "accepting did not resume");
    }
};

QTEST_GUILESS_MAIN(TestHttpLimits)
#include "test_http_limits.moc"
