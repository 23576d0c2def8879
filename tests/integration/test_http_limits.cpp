// What one peer can make the HTTP layer spend, tried with the attack itself on a real
// server on loopback: each row is an attack, and what it may cost at most.
#include "transfer/http/http_server.h"
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lk::http;

namespace {

constexpr QByteArrayView kRequest = "GET /hello HTTP/1.1\r\nHost: a\r\n\r\n";

// The most the kernel may hold of our answers for one connection (its send buffer).
qint64 kernelSendBufferMax()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!file.open(QIODevice::ReadOnly))
        return 4 * 1024 * 1024;
    return file.readAll().simplified().split(' ').value(2).toLongLong();
}

// A client on a raw non-blocking socket that reads nothing unless told to.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small window: what the server answers stays on its side.
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            qFatal("cannot connect");
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawClient() { ::close(_fd); }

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
    // Reads whatever has arrived, running the event loop in between, for `ms`.
    qint64 drain(int ms)
    {
        qint64 received = 0;
        char buffer[65536];
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                received += n;
            else
                QTest::qWait(5);
        }
        return received;
    }

private:
    int _fd = -1;
};

} // namespace

class TestHttpLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pipelined requests whose answers are never read: the answers that pile up in the
    // process stay within the limit, whatever the peer sends; once it reads, the rest of
    // its requests are answered.
    void unreadAnswersStayBounded()
    {
        qint64 answered = 0;
        HttpRouter router;
        router.add("GET", "/hello", [&answered](const HttpRequestPtr &r) {
            ++answered;
            r->respond(HttpResponse::text(200, "hello"));
        });
        const HttpLimits limits;
        HttpServer server(std::move(router), limits);
        server.setRequestLogEnabled(false);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const qint64 answerBytes = HttpResponse::text(200, "hello").serialize(false, {}).size();

        RawClient client(server.port());
        const QByteArray burst = kRequest.toByteArray().repeated(2000);
        const qint64 sent = client.flood(burst, 6000, 1500);
        const qint64 requests = sent / kRequest.size();
        QTest::qWait(100);

        // At most what the kernel holds for the peer, plus the limit, plus one answer.
        const qint64 bound = kernelSendBufferMax() + limits.unsentAnswerBytes + answerBytes;
        qInfo("sent %lld requests (%lld bytes); %lld answered (%lld answer bytes, bound %lld)", requests, sent,
              answered, answered * answerBytes, bound);
        QVERIFY2(answered * answerBytes <= bound, "answers were queued beyond the limit");
        QVERIFY2(answered < requests, "the peer sent no more than was answered: no attack took place");

        // A peer that reads again is served again.
        QTRY_VERIFY_WITH_TIMEOUT((client.drain(50), answered == requests), 20000);
    }
};

QTEST_GUILESS_MAIN(TestHttpLimits)
#include "test_http_limits.moc"
