// Large bodies on their way from the socket to the file: whole and byte-identical with the
// kernel moving them and without, from curl and from our own sender; a request pipelined
// right behind a moved body keeps its bytes; a body cut short leaves nothing behind; many
// uploads at once hold no more pipes than the process allows.
#include "core/identity.h"
#include "receive_harness.h"
#include "test_support.h"
#include "transfer/http/http_coroutine.h"
#include "transfer/http/http_server.h"
#include "transfer/send_client.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace lk;
using namespace lk::test;

namespace {

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        data[i] = char(generator.generate());
    return data;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What this process has open, by kind.
struct Descriptors {
    int all = 0;
    int pipes = 0;
    int sockets = 0;
};

Descriptors openDescriptors()
{
    Descriptors counted;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return counted;
    const int own = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        ++counted.all;
        char path[sizeof "/proc/self/fd/" + sizeof entry->d_name];
        char target[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%s", entry->d_name);
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strncmp(target, "pipe:", 5) == 0)
            ++counted.pipes;
        else if (std::strncmp(target, "socket:", 7) == 0)
            ++counted.sockets;
    }
    ::closedir(dir);
    return counted;
}

// Counts the descriptors on a thread of its own, every millisecond, and keeps the highest
// count of each kind, so that moments the event loop is busy are sampled too.
class DescriptorPeaks {
public:
    DescriptorPeaks()
        : _thread([this] {
              for (int i = 0; i < 120'000 && !_stop.load(); ++i) {
                  const Descriptors now = openDescriptors();
                  _peak.all = std::max(_peak.all, now.all);
                  _peak.pipes = std::max(_peak.pipes, now.pipes);
                  _peak.sockets = std::max(_peak.sockets, now.sockets);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~DescriptorPeaks() { stop(); }
    Descriptors stop()
    {
        _stop.store(true);
        if (_thread.joinable())
            _thread.join();
        return _peak;
    }

private:
    Descriptors _peak;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

QString shellQuoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

struct PipeRouteResult {
    qint64 moved = 0;
    qint64 copied = 0;
};

// A route that offers a body pipe and writes what it gets, moved or copied, in order into
// `path`; answers how many bytes came each way.
QCoro::Task<http::HttpResponse> writeToFile(http::HttpRequestPtr request, QString path,
                                            std::shared_ptr<PipeRouteResult> result)
{
    request->setBodyPipes({http::BodyPipe::create(), http::BodyPipe::create()});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        co_return http::HttpResponse::text(500, "cannot write");
    while (std::optional<http::HttpRequest::BodyPiece> piece = co_await http::nextBodyPiece(request)) {
        if (piece->inPipe) {
            if (piece->pipe->drainInto(file.handle(), piece->inPipe) != 0)
                co_return http::HttpResponse::text(500, "drain failed");
            piece->pipe->giveBack();
            result->moved += piece->inPipe;
        } else {
            file.write(piece->bytes);
            result->copied += piece->bytes.size();
        }
    }
    co_return http::HttpResponse::text(200, QByteArray::number(result->moved + result->copied));
}

} // namespace

class TestReceiveLargeBodies : public QObject {
    Q_OBJECT
    std::shared_ptr<Identity> _identity = std::make_shared<Identity>(
        QStringLiteral("11111111-2222-4333-8444-555555555555"), QStringLiteral("My PC"), nullptr);

private Q_SLOTS:
    // Both ways through the receiver and both ways out of our sender give the same file.
    void largeFileArrivesWhole_data()
    {
        QTest::addColumn<bool>("withCurl");
        QTest::addColumn<bool>("receiverMoves");
        QTest::addColumn<bool>("senderMoves");
        QTest::newRow("curl, moved by the kernel") << true << true << false;
        QTest::newRow("curl, read and written") << true << false << false;
        QTest::newRow("our sender, moved by the kernel on both sides") << false << true << true;
        QTest::newRow("our sender, read and written on both sides") << false << false << false;
    }
    void largeFileArrivesWhole()
    {
        QFETCH(bool, withCurl);
        QFETCH(bool, receiverMoves);
        QFETCH(bool, senderMoves);
        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.moveBodiesInKernel = receiverMoves;
        ReceiveHarness h(options);
        // Odd-sized, so the last byte and the pieces around it do not fall on page edges.
        const QByteArray content = randomBytes(24 * 1024 * 1024 + 4097, 7);
        const QString source = h.scratchFile(QStringLiteral("big.bin"), content);
        if (withCurl) {
            const PrepareResponse session = h.acceptedOffer({fileEntry("a", "big.bin", content.size())});
            const CurlResult result = h.upload(session.sessionId, QStringLiteral("a"), *session.tokenFor(QStringLiteral("a")), source);
            QCOMPARE(result.reply().status, 200);
        } else {
            SendClient::Limits limits;
            limits.fileBodiesInKernel = senderMoves;
            SendClient client(_identity, limits);
            LkDevice device;
            device.id = QStringLiteral("receiver");
            device.address = QStringLiteral("127.0.0.1");
            device.port = h.port;
            await(client.send(device, {source}, {}, std::make_shared<CancelToken>()), 60000);
        }
        QCOMPARE(h.savedNames(), QStringList{QStringLiteral("big.bin")});
        QVERIFY(readFile(QDir(h.saveDir()).filePath(QStringLiteral("big.bin"))) == content);
        // Progress still comes piece by piece, not once at the end.
        QVERIFY2(h.progress.size() >= 8, qPrintable(QString::number(h.progress.size())));
        QCOMPARE(h.progress.last().fileBytes, content.size());
    }

    // The kernel moves at most up to the body's end: a request sent at once behind the body
    // is read as a request, and the body is what was declared, byte for byte. A chunked
    // body cannot be moved and comes the usual way.
    void pipelinedRequestBehindAMovedBody_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("declared length") << false;
        QTest::newRow("chunked") << true;
    }
    void pipelinedRequestBehindAMovedBody()
    {
        QFETCH(bool, chunked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("body.bin"));
        auto result = std::make_shared<PipeRouteResult>();
        http::HttpRouter router;
        router.add("POST", "/file", http::coroutineRoute([path, result](http::HttpRequestPtr r) {
                       return writeToFile(std::move(r), path, result);
                   }));
        router.add("GET", "/hello", [](const http::HttpRequestPtr &r) { r->respond(http::HttpResponse::text(200, "hello")); });
        http::HttpServer server(std::move(router));
        server.setRequestLogEnabled(false);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        const QByteArray body = randomBytes(8 * 1024 * 1024 + 3, 11);
        QByteArray request = "POST /file HTTP/1.1\r\nHost: x\r\n";
        if (chunked)
            request += "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
        else
            request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        request += "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        bool closed = false;
        const QByteArray answers = rawExchange(server.port(), request, 20000, &closed);
        QVERIFY(closed);
        QVERIFY2(answers.startsWith("HTTP/1.1 200"), answers.left(200).constData());
        QVERIFY2(answers.contains("\r\n\r\n" + QByteArray::number(body.size()) + "HTTP/1.1 200"), answers.constData());
        QVERIFY2(answers.endsWith("\r\n\r\nhello"), answers.constData());
        QVERIFY(readFile(path) == body);
        if (chunked) {
            QCOMPARE(result->moved, 0);
        } else {
            // Most of it went through the pipe; what came with the head and the last byte did not.
            QVERIFY2(result->moved > body.size() / 2, qPrintable(QString::number(result->moved)));
            QVERIFY(result->copied >= 1);
        }
    }

    // The sender stops half-way through a body the kernel is moving: the file goes, and
    // so does the hidden one it was being written to.
    void bodyCutShortLeavesNoFile_data()
    {
        QTest::addColumn<bool>("receiverMoves");
        QTest::newRow("moved by the kernel") << true;
        QTest::newRow("read and written") << false;
    }
    void bodyCutShortLeavesNoFile()
    {
        QFETCH(bool, receiverMoves);
        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.moveBodiesInKernel = receiverMoves;
        ReceiveHarness h(options);
        const qint64 declared = 16 * 1024 * 1024;
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", declared)});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(h.port));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /api/lk/v1/upload?sessionId=" + session.sessionId.toUtf8()
                     + "&fileId=a&token=" + session.tokenFor(QStringLiteral("a"))->toUtf8()
                     + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(declared) + "\r\n\r\n");
        const qint64 sent = 9 * 1024 * 1024;
        socket.write(randomBytes(sent, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!h.progress.isEmpty() && h.progress.last().fileBytes == sent, 10000);
        QCOMPARE(h.savedNames().size(), 1); // the hidden file, being written
        socket.abort();
        QTRY_COMPARE(h.savedNames(), QStringList());
    }

    // An accepted sender starts far more large uploads at once than there are body pipes
    // to go round: the first few take the pipes, the rest are read and written, and every
    // file arrives whole. Meanwhile the process holds no more than each connection's
    // socket and file and the pipe budget, whatever the number of uploads.
    void concurrentUploadsStayWithinThePipeBudget()
    {
        constexpr int kUploads = 12; // each would take UploadFile::kPipes pipes: three times the budget
        constexpr int kBudget = http::BodyPipe::kBudget;
        ReceiveHarness h;
        QList<FileEntry> entries;
        QList<QByteArray> contents;
        for (int i = 0; i < kUploads; ++i) {
            // Well above the size written straight from the event loop, so each would take pipes.
            contents.append(randomBytes(4 * 1024 * 1024 + i, 100 + i));
            entries.append(fileEntry(QString::number(i), QStringLiteral("f%1.bin").arg(i), contents.last().size()));
        }
        const PrepareResponse session = h.acceptedOffer(entries);
        QString script = QStringLiteral("read go\n");
        for (int i = 0; i < kUploads; ++i) {
            const QString id = QString::number(i);
            const QString source = h.scratchFile(QStringLiteral("f%1.bin").arg(i), contents.at(i));
            // Held to 2 MB/s each, so that all of them are in flight together for a while.
            QStringList args{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}\n"),
                             QStringLiteral("--limit-rate"), QStringLiteral("2M")};
            args += h.uploadArgs(session.sessionId, id, *session.tokenFor(id), source);
            for (const QString &arg : std::as_const(args))
                script += shellQuoted(arg) + QLatin1Char(' ');
            script += QStringLiteral("&\n");
        }
        script += QStringLiteral("wait\n");

        // One shell starts every upload once told to: the descriptors that appear after
        // the base is counted are the server's.
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        QVERIFY(shell.waitForStarted(5000));
        QTest::qWait(50);
        const Descriptors base = openDescriptors();
        DescriptorPeaks sampler;
        shell.write("go\n");
        QVERIFY(shell.waitForBytesWritten(5000));
        QEventLoop loop;
        connect(&shell, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (shell.state() != QProcess::NotRunning)
            loop.exec();
        const Descriptors peak = sampler.stop();
        qInfo("%d uploads at once: peak %d descriptors (base %d), %d of them pipes (base %d), %d sockets (base %d)",
              kUploads, peak.all, base.all, peak.pipes, base.pipes, peak.sockets, base.sockets);
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(2000);
            QFAIL("the uploads did not end in time");
        }
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("200\n").repeated(kUploads));

        QStringList expected;
        for (int i = 0; i < kUploads; ++i)
            expected.append(QStringLiteral("f%1.bin").arg(i));
        expected.sort();
        QCOMPARE(h.savedNames(), expected);
        for (int i = 0; i < kUploads; ++i)
            QVERIFY2(readFile(QDir(h.saveDir()).filePath(QStringLiteral("f%1.bin").arg(i))) == contents.at(i),
                     qPrintable(QString::number(i)));
        // Every upload was connected at the same moment, the first ones used the whole
        // budget, and nothing went beyond it. One more: a finished file holds a second
        // descriptor for its lock while it is given its name, one file at a time.
        QCOMPARE(peak.sockets - base.sockets, kUploads);
        QCOMPARE(peak.pipes - base.pipes, 2 * kBudget);
        QVERIFY2(peak.all <= base.all + 2 * kUploads + 2 * kBudget + 1, qPrintable(QString::number(peak.all - base.all)));
    }
};

QTEST_GUILESS_MAIN(TestReceiveLargeBodies)
#include "test_receive_large_bodies.moc"
