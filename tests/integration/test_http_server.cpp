// The HTTP server layer on loopback with a small router of its own: keep-alive and
// pipelining, chunked bodies, HEAD, early answers, 100-continue, the head time limit,
// back-pressure on slow routes, forced close, and the request log line.
#include "http_test_client.h"
#include "test_support.h"
#include "transfer/http/http_coroutine.h"
#include "transfer/http/http_server.h"
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <qcorotimer.h>

using namespace lk;
using namespace lk::http;
using namespace lk::test;

// Checks the HTTP server layer end to end by starting a real HttpServer on a loopback port the
// system picks and driving it with raw bytes, curl and plain sockets. Each test builds its own
// Server, whose router serves a few fixed routes, an echo coroutine and a slow coroutine reader.
// The slow reader writes what it sees into an Observed record that the test reads afterwards.
// QList<int> is registered as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Shared by shared_ptr between the Server and its /slow route: the peak of queuedBodyBytes
// sampled, the body bytes taken, and the HttpBodyError count.
struct Observed {
    qint64 maxQueued = 0;
    qint64 received = 0;
    int bodyFailures = 0;
};

QCoro::Task<HttpResponse> echo(HttpRequestPtr request)
{
    // The whole body is buffered up to 64 MiB, so the 3 MiB curl bodies fit easily.
    const QByteArray body = co_await readWholeBody(request, 64 * 1024 * 1024);
    co_return HttpResponse::text(200, body);
}

// Takes one chunk every few milliseconds, noting how much the layer had queued meanwhile.
QCoro::Task<HttpResponse> slowReader(HttpRequestPtr request, std::shared_ptr<Observed> observed)
{
    try {
        for (;;) {
            QTimer delay;
            delay.setSingleShot(true);
            // A 2 ms pause before each chunk lets the sender run ahead of the reader, so the queue
            // would grow if back-pressure failed.
            delay.start(2);
            co_await delay;
            // Sampled before the next chunk is taken, while the queue is at its fullest for this
            // round.
            observed->maxQueued = qMax(observed->maxQueued, request->queuedBodyBytes());
            auto next = nextBodyChunk(request);
            const std::optional<QByteArray> chunk = co_await next;
            // An empty optional marks the end of the body; the count taken so far becomes the
            // reply.
            if (!chunk)
                break;
            observed->received += chunk->size();
        }
    } catch (const HttpBodyError &) {
        ++observed->bodyFailures;
        // Counted, then rethrown so the route still ends in failure rather than replying;
        // closeDropsEveryConnection waits for this count.
        throw;
    }
    co_return HttpResponse::text(200, QByteArray::number(observed->received));
}

class Server {
public:
    // observed exists before the router is built because the /slow route captures it.
    explicit Server(HttpLimits limits = {}) : observed(std::make_shared<Observed>())
    {
        HttpRouter router;
        router.add("GET", "/hello", [](const HttpRequestPtr &r) { r->respond(HttpResponse::text(200, "hello")); });
        router.add("GET", "/addr", [](const HttpRequestPtr &r) { r->respond(HttpResponse::text(200, r->remoteAddressText().toUtf8())); });
        // Answers 403 without reading any body, which the early-answer rows and the curl refusal
        // rely on.
        router.add("POST", "/reject", [](const HttpRequestPtr &r) { r->respond(HttpResponse::text(403, "no")); });
        router.add("POST", "/echo", coroutineRoute(&echo));
        router.add("POST", "/slow", coroutineRoute([o = observed](HttpRequestPtr r) { return slowReader(std::move(r), o); }));
        router.add("GET", "/throw", coroutineRoute([](HttpRequestPtr) -> QCoro::Task<HttpResponse> {
            throw std::runtime_error("route broke");
            // Never reached, but it makes the lambda a coroutine; the throw is expected to come
            // back as a 500.
            co_return HttpResponse{};
        }));
        server = std::make_unique<HttpServer>(std::move(router), limits);
        // The log format is checked directly through requestLogLine instead.
        server->setRequestLogEnabled(false);
        // Port 0 lets the system choose a free port; port() reads it back.
        if (!server->listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen");
    }
    quint16 port() const { return server->port(); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path); }

    std::shared_ptr<Observed> observed;
    std::unique_ptr<HttpServer> server;
};

} // namespace

class TestHttpServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawExchanges_data()
    {
        // The closed column says whether the server must end the connection after its replies.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::addColumn<bool>("closed");
        const QByteArray hello = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
        QTest::newRow("pipelined, kept alive") << hello + hello + hello << QList<int>{200, 200, 200}
                                               << QList<QByteArray>{"hello", "hello", "hello"} << false;
        QTest::newRow("HEAD then GET") << "HEAD /hello HTTP/1.1\r\n\r\n" + hello << QList<int>{200, 200}
                                       << QList<QByteArray>{"", "hello"} << false;
        QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /hello HTTP/1.0\r\n\r\n") << QList<int>{200}
                                         << QList<QByteArray>{"hello"} << true;
        QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                             << QList<int>{200} << QList<QByteArray>{"hello"} << false;
        QTest::newRow("connection: close") << QByteArray("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n") + hello
                                           << QList<int>{200} << QList<QByteArray>{"hello"} << true;
        // All 10 declared body bytes arrive, so the server can drop them and still parse the
        // pipelined GET that follows.
        QTest::newRow("early answer drops a short body") << "POST /reject HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789" + hello
                                                         << QList<int>{403, 200} << QList<QByteArray>{"no", "hello"} << false;
        // Only 10 of 10000000 declared bytes are sent, so after the early 403 the connection is
        // closed instead of waiting for the rest.
        QTest::newRow("early answer ends a long body")
            << QByteArray("POST /reject HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n0123456789") << QList<int>{403}
            << QList<QByteArray>{"no"} << true;
        // Chunk sizes are hex (5 and 6, making "hello world"); the extension is ignored and the
        // trailer consumed before the next request.
        QTest::newRow("chunked with extension and trailer")
            << "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n" + hello
            << QList<int>{200, 200} << QList<QByteArray>{"hello world", "hello"} << false;
        // Blank lines ahead of a request line are skipped.
        QTest::newRow("empty lines before a request") << "\r\n\r\n" + hello << QList<int>{200}
                                                      << QList<QByteArray>{"hello"} << false;
        // The upgrade is not taken up: a normal reply, then the connection closes.
        QTest::newRow("upgrade is not spoken") << QByteArray("GET /hello HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: x\r\n\r\n")
                                               << QList<int>{200} << QList<QByteArray>{"hello"} << true;
        QTest::newRow("route failure") << QByteArray("GET /throw HTTP/1.1\r\n\r\n") << QList<int>{500}
                                       << QList<QByteArray>{"Internal Server Error"} << false;
        // An absolute-form target is routed by its path, with the query ignored.
        QTest::newRow("absolute form target") << QByteArray("GET http://x/hello?q=1 HTTP/1.1\r\n\r\n") << QList<int>{200}
                                              << QList<QByteArray>{"hello"} << false;
    }
    void rawExchanges()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<QByteArray>, bodies);
        QFETCH(bool, closed);
        Server s;
        bool wasClosed = false;
        // When a close is expected the exchange may wait up to 5 s for it; otherwise the
        // connection should stay open, so 400 ms is enough to collect the replies.
        const QList<HttpReply> replies = parseReplies(rawExchange(s.port(), request, closed ? 5000 : 400, &wasClosed));
        QCOMPARE(replies.size(), statuses.size());
        for (qsizetype i = 0; i < replies.size(); ++i) {
            QCOMPARE(replies[i].status, statuses[i]);
            QCOMPARE(replies[i].body, bodies[i]);
        }
        QCOMPARE(wasClosed, closed);
        // Matches the Connection: close row and the upgrade row, whose last reply must announce
        // the close.
        if (closed && request.startsWith("GET /hello HTTP/1.1"))
            QCOMPARE(replies.last().header("connection"), QByteArray("close"));
        // An HTTP/1.0 client that asked for keep-alive must be told it was granted.
        if (request.contains("HTTP/1.0\r\nConnection: keep-alive"))
            QCOMPARE(replies.last().header("connection"), QByteArray("keep-alive"));
        if (request.startsWith("HEAD"))
            QCOMPARE(replies[0].header("content-length"), QByteArray("0"));
    }

    void largeBodiesThroughCurl()
    {
        Server s;
        QTemporaryDir dir;
        // A 3 MiB body whose bytes depend on their position, so a lost, repeated or reordered
        // block changes the comparison.
        QByteArray content(3 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 131) ^ (i >> 9));
        const QString path = dir.filePath("body");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        // curl asks for permission (100-continue) before a body this large.
        const HttpReply plain = curl({"--data-binary", "@" + path, s.url("/echo")}).reply();
        QCOMPARE(plain.status, 200);
        QVERIFY(plain.body == content);
        // The header makes curl send the file as chunked encoding, which exercises the chunked
        // parser at size.
        const HttpReply chunked = curl({"-H", "Transfer-Encoding: chunked", "--data-binary", "@" + path, s.url("/echo")}).reply();
        QCOMPARE(chunked.status, 200);
        QVERIFY(chunked.body == content);

        // Refused before the body: the answer comes at once, without curl's wait for 100.
        QElapsedTimer timer;
        timer.start();
        const HttpReply refused = curl({"--data-binary", "@" + path, s.url("/reject")}).reply();
        QCOMPARE(refused.status, 403);
        // The elapsed time is printed if the limit is exceeded.
        QVERIFY2(timer.elapsed() < 900, QByteArray::number(timer.elapsed()));
    }

    void slowRouteHoldsTheSenderBack()
    {
        Server s;
        QTemporaryDir dir;
        // resize makes a 24 MiB file of zero bytes without writing them.
        const qint64 size = 24 * 1024 * 1024;
        const QString path = dir.filePath("body");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        file.close();
        // A 60 s limit, since the route reads only one chunk per 2 ms.
        const HttpReply reply = curl({"--data-binary", "@" + path, s.url("/slow")}, 60000).reply();
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray::number(size));
        const HttpLimits limits;
        // Default limits: the queue may hold one read chunk beyond bodyQueueBytes, since a read
        // can land just before the sample.
        QVERIFY2(s.observed->maxQueued <= limits.bodyQueueBytes + limits.readChunkBytes,
                 QByteArray::number(s.observed->maxQueued));
    }

    void incompleteHeadIsDroppedInTime()
    {
        HttpLimits limits;
        // A 300 ms head limit; the check below allows 250 to 3000 ms for timer slack.
        limits.headTimeoutMs = 300;
        Server s(limits);
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        // The head lacks its closing blank line, so it never completes and nothing is sent back.
        const QByteArray received = rawExchange(s.port(), "GET /hello HTTP/1.1\r\nHost: x\r\n", 5000, &closed);
        QVERIFY(closed);
        QVERIFY(received.isEmpty());
        QVERIFY(timer.elapsed() >= 250 && timer.elapsed() < 3000);

        // A kept-alive connection that goes quiet is dropped the same way.
        const QList<HttpReply> replies = parseReplies(rawExchange(s.port(), "GET /hello HTTP/1.1\r\n\r\n", 5000, &closed));
        // The full request is answered once; then the idle connection hits the same limit and is
        // closed.
        QCOMPARE(replies.size(), 1);
        QVERIFY(closed);
    }

    void closeDropsEveryConnection()
    {
        Server s;
        // Three connections in different states: nothing sent, half a request line, and a /slow
        // body with 3 of 100000 bytes.
        QTcpSocket idle, partialHead, partialBody;
        for (QTcpSocket *socket : {&idle, &partialHead, &partialBody}) {
            socket->connectToHost(QHostAddress::LocalHost, s.port());
            QVERIFY(socket->waitForConnected(5000));
        }
        partialHead.write("GET /hel");
        partialBody.write("POST /slow HTTP/1.1\r\nContent-Length: 100000\r\n\r\nabc");
        // Waits until all three are accepted, so close() has every kind to drop.
        QTRY_COMPARE(s.server->connectionCount(), 3);
        // Gives the written bytes time to reach the server and the /slow route time to start
        // reading.
        QTest::qWait(50);
        s.server->close();
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(partialHead.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(partialBody.state(), QAbstractSocket::UnconnectedState);
        // The cut-off body surfaces as one HttpBodyError in the /slow route.
        QTRY_COMPARE(s.observed->bodyFailures, 1);
        QVERIFY(!s.server->isListening());
    }

    void remoteAddressIsTheClients()
    {
        Server s;
        QCOMPARE(curl({s.url("/addr")}).reply().body, QByteArray("127.0.0.1"));
    }

    void logLineHasTimeDurationMethodStatusAndPath()
    {
        Server s;
        // A separate server whose route keeps the request, so the log line can be built from it
        // after the exchange.
        HttpRequestPtr seen;
        HttpRouter router;
        router.add("GET", "/p", [&seen](const HttpRequestPtr &r) {
            seen = r;
            r->respond(HttpResponse::text(200, "x"));
        });
        HttpServer server(std::move(router));
        server.setRequestLogEnabled(false);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // The query carries secret=1; the expected line below ends at /p, so the query must stay
        // out of the log.
        rawExchange(server.port(), "GET /p?secret=1 HTTP/1.1\r\n\r\n", 300);
        QVERIFY(seen);
        // 1'234'567 appears as 1.235ms: three decimals of milliseconds, rounded up from 1.234567.
        const QString line = QString::fromUtf8(requestLogLine(*seen, 200, 1'234'567));
        // A timestamp with milliseconds and an optional suffix, then duration, method, status and
        // path, ending in a newline.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\S* 1\\.235ms GET 200 /p\\n$"))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "test_http_server.moc"
