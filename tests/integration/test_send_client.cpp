// SendClient against a small real HTTP peer on loopback that records what it got and
// misbehaves on demand.
#include "core/identity.h"
#include "files_to_send.h"
#include "test_peer.h"
#include "test_support.h"
#include "transfer/send_client.h"
#include "transfer/http_client/http_client.h"
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <QLoggingCategory>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using lk::test::Seen;
using lk::test::TestPeer;
using lk::test::contentOf;
using Files = lk::test::FilesToSend;

namespace {

// Collects every progress report as (file id, bytes sent, length) in call order, so a test can
// pick out one file's sequence and check its growth and final value.
struct Progress {
    QList<std::tuple<QString, qint64, qint64>> calls;
    lk::SendClient::ProgressCallback callback()
    {
        // The callback captures this, so the Progress must outlive every send that was given the
        // callback.
        return [this](const QString &id, qint64 sent, qint64 length) { calls.append({id, sent, length}); };
    }
};

// Reads the second field of /proc/self/statm, which is resident pages, and multiplies it by the
// page size. For example, "9000 4500 …" with 4096-byte pages gives 18,432,000 bytes. It returns 0
// when the file cannot be opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Writes the file's pages out and drops them from memory; false when they stay (a file
// system in memory).
bool dropFromMemory(const QString &path)
{
    // The file is opened read-only: it is only synced, advised and mapped, never written.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The data is synced first because the kernel does not drop dirty pages on
    // POSIX_FADV_DONTNEED. fstat supplies the size for the mapping. An offset and length of 0, 0
    // advise over the whole file.
    bool dropped = ::fdatasync(fd) == 0 && ::fstat(fd, &info) == 0
        && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (dropped) {
        // Maps the file so mincore can report which of its pages are still resident. Any page with
        // bit 0 set means the drop did not take, so the result is false. An empty file cannot be
        // mapped, so it also reports false.
        void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        // The vector is sized in 4096-byte pages plus one spare, but only the first ceil(size /
        // page size) entries are checked. For 9 MiB + 1 bytes with 4096-byte pages, 2306 entries
        // are allocated and 2305 are checked.
        std::vector<unsigned char> pages(size_t((info.st_size + 4095) / 4096) + 1);
        dropped = map != MAP_FAILED && ::mincore(map, size_t(info.st_size), pages.data()) == 0
            && std::none_of(pages.begin(), pages.begin() + (info.st_size + ::sysconf(_SC_PAGESIZE) - 1) / ::sysconf(_SC_PAGESIZE),
                            [](unsigned char p) { return p & 1; });
        // Unmaps only when the mapping succeeded. Either way the descriptor is closed before
        // returning.
        if (map != MAP_FAILED)
            ::munmap(map, size_t(info.st_size));
    }
    ::close(fd);
    return dropped;
}

// Counts the sender's reads of a file into memory off the event loop, from its log.
class ReadsInFromDisk {
public:
    // Turns on lk.http.client debug output and installs a handler. The handler counts that
    // category's messages containing "off the event loop" and passes every other message to the
    // handler it replaced. The counter and the previous handler are static because
    // qInstallMessageHandler takes a plain function pointer, so the lambda must not capture.
    // Because that state is static, only one instance should be alive at a time.
    ReadsInFromDisk()
    {
        s_count = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("lk.http.client.debug=true"));
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (qstrcmp(context.category, "lk.http.client") == 0 && text.contains(QStringLiteral("off the event loop")))
                ++s_count;
            else if (s_previous)
                s_previous(type, context, text);
        });
    }
    // Puts back the replaced handler and clears the filter rules, so later tests log as before.
    ~ReadsInFromDisk()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count; }

private:
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Awaits the task and returns the text of the expected error type E. Any other std::exception
// becomes "wrong failure: <what> (<type name>)", and success becomes "no failure". A mismatch
// therefore shows up in the caller's comparison as readable text rather than an escaping
// exception. Exceptions not derived from std::exception still propagate.
template<typename E>
QString failureOf(QCoro::Task<void> task, int timeoutMs = 10000)
{
    try {
        // The timeout, 10 s by default, is passed through to lk::test::await.
        lk::test::await(std::move(task), timeoutMs);
    } catch (const E &error) {
        return error.text();
    } catch (const std::exception &other) {
        return QStringLiteral("wrong failure: ") + QString::fromUtf8(other.what()) + QStringLiteral(" (")
            + QString::fromLatin1(typeid(other).name()) + QLatin1Char(')');
    }
    return QStringLiteral("no failure");
}

} // namespace

// Each test starts a TestPeer on loopback, writes files with Files, awaits SendClient::send
// against peer.device(), and then checks what the peer recorded in seen, connections, dropped and
// the per-path lists. The fixed identity's id and display name appear verbatim in the offer body
// that sendsEveryFileOnOneConnection compares.
class TestSendClient : public QObject {
    Q_OBJECT
    std::shared_ptr<lk::Identity> _identity = std::make_shared<lk::Identity>(
        QStringLiteral("11111111-2222-4333-8444-555555555555"), QStringLiteral("My PC"), nullptr);

    // Short limits for tests that wait on purpose. The texts "took longer than 0.4 s" and the
    // at-least-250 ms wait in safeCancelSwallowsEveryFailure follow from these values.
    lk::SendClient::Limits shortLimits()
    {
        lk::SendClient::Limits limits;
        limits.answer = 400ms;
        limits.body = 400ms;
        limits.cancelAnswer = 300ms;
        return limits;
    }

private Q_SLOTS:
    void sendsEveryFileOnOneConnection_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        // With no files, the peer still sees one request: the prepare with an empty "files" array.
        QTest::newRow("empty offer") << QList<qint64>{};
        QTest::newRow("one file") << QList<qint64>{1000};
        // Empty, sent with the head, streamed from disk in several reads.
        QTest::newRow("several files") << QList<qint64>{0, 70000, 3 * (1 << 20) + 17, 5};
    }
    void sendsEveryFileOnOneConnection()
    {
        QFETCH(QList<qint64>, sizes);
        TestPeer peer;
        QVERIFY(peer.listen());
        Files files;
        // Names contain a space and a non-ASCII letter, so the offer must carry them as UTF-8 that
        // parses back to the same string.
        for (int i = 0; i < sizes.size(); ++i)
            files.add(QStringLiteral("file %1 é.bin").arg(i), contentOf(i, sizes[i]));
        lk::SendClient client(_identity);
        Progress progress;

        // A fresh token that is never cancelled.
        lk::test::await(client.send(peer.device(), files.paths(), progress.callback(), std::make_shared<lk::CancelToken>()));

        // All requests share one connection, even the five requests of "several files".
        QCOMPARE(peer.connections, 1);
        // One prepare plus one upload per file: 1, 2 and 5 requests for the three rows.
        QCOMPARE(peer.seen.size(), 1 + sizes.size());
        const Seen &offer = peer.seen[0];
        QCOMPARE(offer.path, lk::kPreparePath);
        QCOMPARE(offer.headers.value("content-type"), QByteArray("application/json"));
        // The sender form, members in order, no port.
        QVERIFY2(offer.body.startsWith(R"({"sender":{"id":"11111111-2222-4333-8444-555555555555","displayName":"My PC",)"
                                       R"("kind":"desktop","platform":"linux","protocolVersion":1},"files":[)"),
                 offer.body.left(200).constData());
        // The body is also parsed as JSON so each entry can be checked against its file by
        // position.
        const QJsonObject body = QJsonDocument::fromJson(offer.body).object();
        const QJsonArray entries = body.value(QStringLiteral("files")).toArray();
        QCOMPARE(entries.size(), sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            const QJsonObject entry = entries[i].toObject();
            QCOMPARE(entry.value(QStringLiteral("name")).toString(), QStringLiteral("file %1 é.bin").arg(i));
            QCOMPARE(entry.value(QStringLiteral("size")).toInteger(), sizes[i]);
            QVERIFY(entry.value(QStringLiteral("mime")).isNull());
            // 36 characters is the length of a hyphenated UUID, the same form as the identity's
            // id.
            QCOMPARE(entry.value(QStringLiteral("id")).toString().size(), 36);

            const Seen &upload = peer.seen[1 + i];
            // Uploads arrive in offer order, so seen[1 + i] belongs to offeredIds[i].
            const QString id = peer.offeredIds[i];
            QCOMPARE(upload.path, lk::kUploadPath);
            QCOMPARE(upload.query.value(QStringLiteral("sessionId")), peer.issuedSessionId);
            QCOMPARE(upload.query.value(QStringLiteral("fileId")), id);
            QCOMPARE(upload.query.value(QStringLiteral("token")), peer.tokens.value(id));
            // The header must match the file's size even when the size is 0.
            QCOMPARE(upload.headers.value("content-length"), QByteArray::number(sizes[i]));
            QCOMPARE(upload.headers.value("content-type"), QByteArray("application/octet-stream"));
            QVERIFY(upload.body == contentOf(i, sizes[i]));

            // Keeps only this file's progress reports. Each report must state the file's full
            // length. The reports must not decrease and must end at the size, so even an empty
            // file needs one report of 0.
            QList<qint64> sent;
            for (const auto &[fileId, bytes, length] : progress.calls)
                if (fileId == id) {
                    QCOMPARE(length, sizes[i]);
                    sent.append(bytes);
                }
            QVERIFY(!sent.isEmpty());
            QCOMPARE(sent.last(), sizes[i]);
            QVERIFY(std::is_sorted(sent.begin(), sent.end()));
        }
    }

    void survivesPeerClosingKeptAliveConnections_data()
    {
        QTest::addColumn<bool>("closeAfterAnswer");
        QTest::addColumn<bool>("dropReused");
        // With every answer followed by a close, each request needs a new connection.
        QTest::newRow("closed after each answer") << true << false;
        // The request crosses the peer's close: tried again on a new connection.
        QTest::newRow("request on a closing connection") << false << true;
    }
    void survivesPeerClosingKeptAliveConnections()
    {
        QFETCH(bool, closeAfterAnswer);
        QFETCH(bool, dropReused);
        TestPeer peer;
        peer.closeAfterAnswer = closeAfterAnswer;
        peer.dropReused = dropReused;
        QVERIFY(peer.listen());
        Files files;
        for (int i = 0; i < 3; ++i)
            files.add(QStringLiteral("f%1").arg(i), contentOf(i, i == 1 ? 300000 : 100));
        lk::SendClient client(_identity);
        lk::test::await(client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
        QList<Seen> delivered;
        // Only complete uploads count. A dropped attempt followed by its retry thus still yields
        // exactly three bodies, in offer order.
        for (const Seen &s : peer.to(lk::kUploadPath))
            if (s.complete)
                delivered.append(s);
        QCOMPARE(delivered.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(delivered[i].body == contentOf(i, i == 1 ? 300000 : 100));
    }

    // An offer reaches the peer once: it never goes on a kept connection the peer may be
    // closing, so it is never lost there and sent again (a second prompt for one send).
    void anOfferIsNeverSentTwice()
    {
        TestPeer peer;
        // The peer drops requests that arrive on a reused connection and records their paths in
        // dropped.
        peer.dropReused = true;
        QVERIFY(peer.listen());
        Files files;
        files.add(QStringLiteral("f"), contentOf(0, 100));
        lk::SendClient client(_identity);
        // Two sends in a row on one client, so the second could go out on the first send's kept
        // connection.
        for (int i = 0; i < 2; ++i)
            lk::test::await(client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
        // Exactly two prepares means neither was repeated.
        QCOMPARE(peer.to(lk::kPreparePath).size(), 2);
        QVERIFY2(!peer.dropped.contains(lk::kPreparePath), qPrintable(peer.dropped.join(u' ')));
        // Uploads still go on the kept connection and are sent again when it was closing.
        QVERIFY(peer.dropped.contains(lk::kUploadPath));
    }

    void largeFileIsStreamedNotLoaded()
    {
        TestPeer peer;
        // The peer runs in this process, so it keeps no bodies; a stored 256 MiB body would count
        // in the resident size being measured.
        peer.keepBodies = false;
        QVERIFY(peer.listen());
        Files files;
        // 256 << 20 = 268,435,456 bytes, in a sparse file.
        constexpr qint64 size = qint64(256) << 20;
        files.addSparse(QStringLiteral("big"), size);
        lk::SendClient client(_identity);
        const qint64 before = residentBytes();
        qint64 peak = before;
        // Resident memory is sampled on each progress report, and the highest value is kept as the
        // peak.
        lk::test::await(client.send(peer.device(), files.paths(),
                                    [&](const QString &, qint64, qint64) { peak = qMax(peak, residentBytes()); }, {}),
                        60000);
        // bodySize counts bytes received even though the body is not kept.
        QCOMPARE(peer.to(lk::kUploadPath).value(0).bodySize, size);
        // The growth must stay under 48 << 20 = 50,331,648 bytes, far less than the file. The
        // message reports the growth in MiB.
        QVERIFY2(peak - before < (qint64(48) << 20), qPrintable(QString::number((peak - before) >> 20) + " MiB"));
    }

    // A file body leaves whole and in order whether the kernel sends it from the file or
    // it is read and written, with progress along the way; a file not in memory is read
    // in by a worker first, so the event loop never waits for the disk.
    void fileBodyLeavesWhole_data()
    {
        QTest::addColumn<bool>("inKernel");
        QTest::addColumn<bool>("fromDisk");
        QTest::newRow("sent by the kernel") << true << false;
        QTest::newRow("read and written") << false << false;
        QTest::newRow("sent by the kernel, not in memory") << true << true;
        QTest::newRow("read and written, not in memory") << false << true;
    }
    void fileBodyLeavesWhole()
    {
        QFETCH(bool, inKernel);
        QFETCH(bool, fromDisk);
        TestPeer peer;
        QVERIFY(peer.listen());
        Files files;
        // 9 MiB + 1 = 9,437,185 bytes, an odd size, so the last piece is a partial one.
        const QByteArray content = contentOf(3, 9 * 1024 * 1024 + 1);
        files.add(QStringLiteral("big"), content);
        // When the pages cannot be dropped (for example on a file system held in memory), the "not
        // in memory" rows are skipped rather than failed.
        if (fromDisk && !dropFromMemory(files.paths()[0]))
            QSKIP("this file system keeps the test's files in memory");
        // Installed before the client exists, so every worker read the client logs is counted.
        ReadsInFromDisk readsIn;
        lk::SendClient::Limits limits;
        // Selects between the kernel sending from the file and the read-and-write path.
        limits.fileBodiesInKernel = inKernel;
        lk::SendClient client(_identity, limits);
        Progress progress;
        lk::test::await(client.send(peer.device(), files.paths(), progress.callback(), {}), 30000);
        const QList<Seen> uploads = peer.to(lk::kUploadPath);
        QCOMPARE(uploads.size(), 1);
        QVERIFY(uploads[0].complete);
        QVERIFY(uploads[0].body == content);
        // At least four reports for about 9 MiB is the "progress along the way".
        QVERIFY2(progress.calls.size() >= 4, qPrintable(QString::number(progress.calls.size())));
        QCOMPARE(std::get<1>(progress.calls.last()), content.size());
        // A file not in memory must be read in by a worker at least once; a cached file must never
        // be.
        if (fromDisk)
            QVERIFY2(readsIn.count() >= 1, "the file was not read in by a worker");
        else
            QCOMPARE(readsIn.count(), 0);
    }

    // A file that shrinks while it goes out ends the send with a file failure instead of
    // a short body passed off as whole.
    void fileShrinkingWhileSentFails_data()
    {
        QTest::addColumn<bool>("inKernel");
        QTest::newRow("sent by the kernel") << true;
        QTest::newRow("read and written") << false;
    }
    void fileShrinkingWhileSentFails()
    {
        QFETCH(bool, inKernel);
        TestPeer peer;
        peer.keepBodies = false;
        QVERIFY(peer.listen());
        Files files;
        // A sparse 64 MiB file, later cut to 2 MiB while it is being sent.
        const QString path = files.addSparse(QStringLiteral("shrinking"), qint64(64) << 20);
        lk::SendClient::Limits limits;
        limits.fileBodiesInKernel = inKernel;
        lk::SendClient client(_identity, limits);
        bool shrunk = false;
        const QString got = failureOf<lk::FileSystemError>(
            client.send(peer.device(), files.paths(),
                        [&](const QString &, qint64 sent, qint64) {
                            // std::exchange returns the old flag, so the shrink happens exactly
                            // once, on the first report with bytes sent. qFatal ends the whole
                            // test process if the resize fails.
                            if (sent > 0 && !std::exchange(shrunk, true) && !QFile::resize(path, qint64(2) << 20))
                                qFatal("cannot shrink %s", qPrintable(path));
                        },
                        std::make_shared<lk::CancelToken>()),
            30000);
        QVERIFY(shrunk);
        QVERIFY2(got.contains(QStringLiteral("became shorter")), qPrintable(got));
        // The peer must never see the upload as complete; a short body must not pass as whole.
        QVERIFY(!peer.to(lk::kUploadPath).value(0).complete);
    }

    void prepareFailures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("nobodyListens");
        // The kind before the colon selects the exception type expected in prepareFailures.
        QTest::addColumn<QString>("failure"); // kind, ":", the start of the text
        // In raw mode the peer answers the prepare with rawPrepareStatus and rawPrepareAnswer as
        // given.
        const int raw = int(TestPeer::Prepare::raw);
        QTest::newRow("declined") << int(TestPeer::Prepare::reject) << 0 << QByteArray() << false
                                  << "rejected:recipient rejected the transfer";
        // A held prepare gets no answer, so the 400 ms answer limit from shortLimits ends it.
        QTest::newRow("never answers") << int(TestPeer::Prepare::hold) << 0 << QByteArray() << false
                                       << "timeout:no answer from 127.0.0.1:";
        QTest::newRow("other status") << raw << 500 << QByteArray("Internal Server Error") << false
                                      << "status:HTTP 500: Internal Server Error";
        QTest::newRow("not HTTP") << int(TestPeer::Prepare::garbage) << 0 << QByteArray() << false
                                  << "connection:invalid answer from 127.0.0.1:";
        // The status is unused here; the port is replaced with one nobody listens on.
        QTest::newRow("nobody listens") << raw << 0 << QByteArray() << true << "connection:cannot connect to 127.0.0.1:";
        QTest::newRow("not json") << raw << 200 << QByteArray("ok") << false << "format:the prepare answer";
        QTest::newRow("json array") << raw << 200 << QByteArray("[]") << false << "format:the prepare answer";
        QTest::newRow("no session id") << raw << 200 << QByteArray(R"({"fileTokens":{}})") << false
                                       << "format:member \"sessionId\"";
        // A token that is a number rather than text is named by its path in the answer.
        QTest::newRow("token not text") << raw << 200 << QByteArray(R"({"sessionId":"s","fileTokens":{"x":1}})") << false
                                        << "format:member \"fileTokens.x\"";
    }
    void prepareFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, nobodyListens);
        QFETCH(QString, failure);
        TestPeer peer;
        peer.prepare = TestPeer::Prepare(mode);
        peer.rawPrepareStatus = status;
        peer.rawPrepareAnswer = answer;
        QVERIFY(peer.listen());
        lk::LkDevice device = peer.device();
        // The probe takes a free port and closes at the end of the block, so the connect attempt
        // is refused.
        if (nobodyListens) {
            QTcpServer probe; // a port that was free a moment ago
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            device.port = probe.serverPort();
        }
        Files files;
        files.add(QStringLiteral("a"), "abc");
        lk::SendClient client(_identity, shortLimits());
        // Each call builds a new send task; only one branch below calls it.
        auto send = [&] { return client.send(device, files.paths(), {}, std::make_shared<lk::CancelToken>()); };

        const QString kind = failure.section(QLatin1Char(':'), 0, 0);
        const QString text = failure.section(QLatin1Char(':'), 1);
        QString got;
        if (kind == QLatin1String("rejected"))
            got = failureOf<lk::SendRejected>(send());
        else if (kind == QLatin1String("timeout"))
            got = failureOf<lk::HttpTimeoutError>(send());
        else if (kind == QLatin1String("status"))
            got = failureOf<lk::HttpStatusError>(send());
        else if (kind == QLatin1String("connection"))
            got = failureOf<lk::HttpConnectionError>(send());
        else
            got = failureOf<lk::FormatError>(send());
        // A prefix match, because the texts go on with the port.
        QVERIFY2(got.startsWith(text), qPrintable(got));
        // With nobody listening, the peer receives nothing at all.
        QCOMPARE(peer.seen.size(), nobodyListens ? 0 : 1); // nothing after the prepare request, no cancel
    }

    // Raw sockets give a listener with backlog 0 that never accepts. Its queue is then filled, so
    // the client's handshake stays unanswered and only the 300 ms connect limit can end the send.
    void connectLimit()
    {
        // A listener whose queue is full: the system drops further handshakes unanswered.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, so the kernel picks one; getsockname then reads it
        // back.
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        QList<QTcpSocket *> fillers;
        // Four connections that are never accepted fill the queue. They are parented to the test
        // object and also deleted explicitly once the send is done.
        for (int i = 0; i < 4; ++i) {
            fillers.append(new QTcpSocket(this));
            fillers.last()->connectToHost(QHostAddress::LocalHost, port);
        }
        // Gives the filler handshakes time to reach the queue before the client tries.
        QTest::qWait(100);

        lk::SendClient::Limits limits;
        limits.connect = 300ms;
        lk::SendClient client(_identity, limits);
        lk::LkDevice device;
        device.id = QStringLiteral("peer");
        device.address = QStringLiteral("127.0.0.1");
        device.port = port;
        QElapsedTimer timer;
        timer.start();
        // Even with no files, the send must connect to offer, so it waits on the connect limit.
        // The outer 5 s bound only catches a hang.
        const QString got = failureOf<lk::HttpTimeoutError>(client.send(device, {}, {}, {}), 5000);
        qDeleteAll(fillers);
        ::close(listener);
        // 300 ms appears in the message as "0.3 s".
        QCOMPARE(got, QStringLiteral("no connection to 127.0.0.1:%1 within 0.3 s").arg(port));
        // The failure must come from the connect limit, well before any longer system timeout.
        QVERIFY(timer.elapsed() < 3000);
    }

    void cancelWhileWaitingForDecisionTellsThePeerNothing()
    {
        TestPeer peer;
        // The prepare is held, so the sender is still waiting for the recipient's decision when
        // the cancel comes.
        peer.prepare = TestPeer::Prepare::hold;
        QVERIFY(peer.listen());
        Files files;
        files.add(QStringLiteral("a"), "abc");
        lk::SendClient client(_identity);
        auto token = std::make_shared<lk::CancelToken>();
        // Cancels 50 ms after the prepare head arrives. The connection uses the token as its
        // context object, so it goes away with the token.
        connect(&peer, &TestPeer::headReceived, token.get(), [&](int, const QString &) {
            QTimer::singleShot(50, token.get(), &lk::CancelToken::cancel);
        });
        QCOMPARE(failureOf<lk::SendCancelled>(client.send(peer.device(), files.paths(), {}, token)),
                 QStringLiteral("send cancelled"));
        QTest::qWait(100); // a stray cancel request would arrive by now
        // Only the prepare: cancelling before any decision sends no cancel request.
        QCOMPARE(peer.seen.size(), 1);

        // A handle cancelled before the send begins stops it before anything is sent.
        TestPeer untouched;
        QVERIFY(untouched.listen());
        // The same token is already cancelled, so this second send must stop before connecting.
        QCOMPARE(failureOf<lk::SendCancelled>(client.send(untouched.device(), files.paths(), {}, token)),
                 QStringLiteral("send cancelled"));
        QCOMPARE(untouched.connections, 0);
    }

    void cancelDuringThirdOfFiveUploads()
    {
        TestPeer peer;
        QVERIFY(peer.listen());
        Files files;
        for (int i = 0; i < 5; ++i)
            files.add(QStringLiteral("f%1").arg(i), contentOf(i, i == 2 ? 48 << 20 : 1000));
        lk::SendClient client(_identity);
        auto token = std::make_shared<lk::CancelToken>();
        connect(&peer, &TestPeer::bodyReceived, token.get(), [&](int index, qint64 total) {
            // Request index 3 is the third upload once the prepare and two uploads have come
            // before it. The cancel fires after 1 MiB of that body has arrived.
            if (index == 3 && total >= (1 << 20)) // prepare, two uploads, then the third
                token->cancel();
        });
        QCOMPARE(failureOf<lk::SendCancelled>(client.send(peer.device(), files.paths(), {}, token)),
                 QStringLiteral("send cancelled"));

        const QList<Seen> uploads = peer.to(lk::kUploadPath);
        // The fourth and fifth files are never started.
        QCOMPARE(uploads.size(), 3);
        QVERIFY(uploads[0].complete && uploads[1].complete);
        QVERIFY(!uploads[2].complete);
        QVERIFY(uploads[2].bodySize < (48 << 20));
        const QList<Seen> cancels = peer.to(lk::kCancelPath);
        QCOMPARE(cancels.size(), 1);
        QCOMPARE(cancels[0].query.value(QStringLiteral("sessionId")), peer.issuedSessionId);
        // The cancel request, carrying the issued session id, is the last thing the peer sees.
        QCOMPARE(peer.seen.last().path, lk::kCancelPath);
    }

    void fileWithoutTokenIsSkipped()
    {
        TestPeer peer;
        // The peer's answer gives no token for the second file, so that file is left out and the
        // send still succeeds.
        peer.withoutToken = {1};
        QVERIFY(peer.listen());
        Files files;
        for (int i = 0; i < 3; ++i)
            files.add(QStringLiteral("f%1").arg(i), contentOf(i, 10));
        lk::SendClient client(_identity);
        lk::test::await(client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
        const QList<Seen> uploads = peer.to(lk::kUploadPath);
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads[0].query.value(QStringLiteral("fileId")), peer.offeredIds[0]);
        QCOMPARE(uploads[1].query.value(QStringLiteral("fileId")), peer.offeredIds[2]);
    }

    void vanishedFileEndsTheSendAtItsTurn()
    {
        TestPeer peer;
        QVERIFY(peer.listen());
        Files files;
        for (int i = 0; i < 3; ++i)
            files.add(QStringLiteral("f%1").arg(i), contentOf(i, 10));
        // Picked, offered, then gone before its upload.
        connect(&peer, &TestPeer::headReceived, this, [&](int, const QString &path) {
            if (path == lk::kPreparePath)
                QFile::remove(files.paths()[1]);
        });
        lk::SendClient client(_identity);
        const QString got = failureOf<lk::FileSystemError>(
            client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
        // The error names the path and carries the system's text for a missing file.
        QVERIFY2(got.contains(files.paths()[1]) && got.contains(QStringLiteral("No such file")), qPrintable(got));
        QCOMPARE(peer.to(lk::kUploadPath).size(), 1);
        // Only the first file went out, and a file failure sends no cancel to the peer.
        QCOMPARE(peer.to(lk::kCancelPath).size(), 0);

        // A file missing when the offer is built fails before anything is sent.
        TestPeer untouched;
        QVERIFY(untouched.listen());
        // Same paths with the second still gone. The offer cannot be built, so no connection is
        // made.
        QVERIFY(failureOf<lk::FileSystemError>(client.send(untouched.device(), files.paths(), {}, {})).contains(QStringLiteral("No such file")));
        QCOMPARE(untouched.connections, 0);
    }

    // A file changed between the offer and its upload goes as it is then: its length
    // is read when it is opened for sending, not taken from the offer.
    void fileChangedAfterTheOfferGoesAsItIsNow_data()
    {
        QTest::addColumn<qint64>("offered");
        QTest::addColumn<qint64>("now");
        QTest::newRow("grew") << qint64(100) << qint64(70000);
        QTest::newRow("emptied") << qint64(5000) << qint64(0);
        // 3 << 20 = 3,145,728 bytes offered, then cut to 10 bytes.
        QTest::newRow("shrank below the size sent with the head") << qint64(3 << 20) << qint64(10);
    }
    void fileChangedAfterTheOfferGoesAsItIsNow()
    {
        QFETCH(qint64, offered);
        QFETCH(qint64, now);
        TestPeer peer;
        QVERIFY(peer.listen());
        Files files;
        files.add(QStringLiteral("f"), contentOf(0, offered));
        // Rewrites the file with new content of the new length as soon as the prepare head
        // arrives.
        connect(&peer, &TestPeer::headReceived, this, [&](int, const QString &path) {
            if (path != lk::kPreparePath)
                return;
            QFile file(files.paths()[0]);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(contentOf(1, now)), now);
        });
        lk::SendClient client(_identity);
        Progress progress;
        lk::test::await(client.send(peer.device(), files.paths(), progress.callback(), std::make_shared<lk::CancelToken>()));
        const QList<Seen> uploads = peer.to(lk::kUploadPath);
        QCOMPARE(uploads.size(), 1);
        // The upload's length is the file's length now, not the offered one.
        QCOMPARE(uploads[0].headers.value("content-length"), QByteArray::number(now));
        QVERIFY(uploads[0].body == contentOf(1, now));
        QCOMPARE(std::get<1>(progress.calls.last()), now);
        // Both the bytes sent and the length in the last report use the new size.
        QCOMPARE(std::get<2>(progress.calls.last()), now);
    }

    void uploadFailuresArePassedOnUnchanged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("beforeBody");
        QTest::addColumn<QString>("text");
        QTest::newRow("bad token is not a decline") << 403 << QByteArray("bad token") << false << "HTTP 403: bad token";
        QTest::newRow("write failure") << 500 << QByteArray("write failed: No space left on device") << false
                                       << "HTTP 500: write failed: No space left on device";
        // Refused before the body is read: the refusal, not a broken connection.
        QTest::newRow("refused early") << 403 << QByteArray("bad token") << true << "HTTP 403: bad token";
    }
    void uploadFailuresArePassedOnUnchanged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, beforeBody);
        QFETCH(QString, text);
        TestPeer peer;
        // The scripted answer applies to upload index 1 (f1). beforeBody makes the peer answer
        // before reading that body.
        peer.uploadAnswers.insert(1, {status, body, beforeBody});
        QVERIFY(peer.listen());
        Files files;
        files.add(QStringLiteral("f0"), contentOf(0, 10));
        // f1 is a sparse 64 MiB file.
        files.addSparse(QStringLiteral("f1"), 64 << 20);
        files.add(QStringLiteral("f2"), contentOf(2, 10));
        lk::SendClient client(_identity);
        try {
            lk::test::await(client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
            QFAIL("no failure");
        } catch (const lk::HttpStatusError &error) {
            QCOMPARE(error.status(), status);
            QCOMPARE(error.body(), body);
            QCOMPARE(error.text(), text);
        }
        // f0 and the refused f1 reach the peer, f2 never does, and no cancel follows.
        QCOMPARE(peer.to(lk::kUploadPath).size(), 2);
        QCOMPARE(peer.to(lk::kCancelPath).size(), 0);
    }

    void stalledBodyHitsItsLimit()
    {
        TestPeer peer;
        // The peer stops reading the body of upload 0.
        peer.stallUpload = 0;
        QVERIFY(peer.listen());
        Files files;
        // 128 << 20 = 134,217,728 bytes, so writing blocks once the buffers are full and the 400
        // ms body limit ends the send.
        files.addSparse(QStringLiteral("big"), 128 << 20); // more than every buffer on the way
        lk::SendClient client(_identity, shortLimits());
        const QString got = failureOf<lk::HttpTimeoutError>(
            client.send(peer.device(), files.paths(), {}, std::make_shared<lk::CancelToken>()));
        QVERIFY2(got.startsWith(QStringLiteral("sending to 127.0.0.1:")) && got.endsWith(QStringLiteral("took longer than 0.4 s")),
                 qPrintable(got));
    }

    // cancelOnPeer must finish without throwing whether nobody listens or the peer never answers;
    // any exception escaping await fails the test.
    void safeCancelSwallowsEveryFailure()
    {
        TestPeer silent;
        silent.prepare = TestPeer::Prepare::hold;
        QVERIFY(silent.listen());
        lk::SendClient client(_identity, shortLimits());
        // Holds no answer for a cancel either: it never completes a message it can answer.
        lk::LkDevice gone = silent.device();
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            gone.port = probe.serverPort();
        }
        lk::test::await(client.cancelOnPeer(gone, QStringLiteral("s")), 3000);

        // A peer that takes the request but never answers: the short limit ends the wait.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        lk::LkDevice muted = silent.device();
        muted.port = mute.serverPort();
        QElapsedTimer timer;
        timer.start();
        lk::test::await(client.cancelOnPeer(muted, QStringLiteral("s")), 3000);
        QVERIFY(timer.elapsed() >= 250);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestSendClient)
#include "test_send_client.moc"
