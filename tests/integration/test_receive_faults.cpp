// The receive server under faults and hostile peers: broken and full uploads, races on
// one name, a stop in the middle of things, malformed HTTP and dangerous file names.
#include "receive_harness.h"
#include "test_support.h"
#include "transfer/receive_server.h"
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lk;
using namespace lk::test;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray uploadHead(const ReceiveHarness &h, const PrepareResponse &session, const QString &fileId, qint64 length)
{
    return "POST /api/lk/v1/upload?sessionId=" + session.sessionId.toUtf8() + "&fileId=" + fileId.toUtf8()
        + "&token=" + session.tokenFor(fileId)->toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(h.port)
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// A sender that has started the upload of file "a" (`content`) of `session` and sent its
// first `sent` bytes; it sends nothing more until told.
struct HalfUpload {
    HalfUpload(const ReceiveHarness &h, const PrepareResponse &session, const QByteArray &content, qint64 sent)
    {
        socket.connectToHost(QHostAddress::LocalHost, quint16(h.port));
        if (!socket.waitForConnected(5000))
            qFatal("cannot connect to the receiver");
        socket.write(uploadHead(h, session, QStringLiteral("a"), content.size()) + content.left(sent));
    }
    QTcpSocket socket;
};

// A small tmpfs, mounted for one test (we run as root in CI) and detached afterwards.
class SmallDisk {
public:
    explicit SmallDisk(const char *size)
    {
        _mounted = ::mount("tmpfs", QFile::encodeName(_dir.path()).constData(), "tmpfs", 0,
                           (QByteArray("size=") + size).constData())
            == 0;
    }
    ~SmallDisk()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return _mounted; }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _mounted = false;
};

} // namespace

class TestReceiveFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A run that crashed mid-upload left its hidden file behind; the next start removes
    // it, and nothing else: not a live upload's file, not one just created, not anything
    // that only looks like ours.
    void deadTemporaryFilesGoAtStart()
    {
        ReceiveHarness h(ReceiveHarness::loopbackOptions(), false);
        const QDir dir(h.saveDir());
        QVERIFY(QDir().mkpath(dir.path()));
        const auto make = [&dir](const QString &name, qint64 ageSeconds) {
            const QString path = dir.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1 || !file.flush())
                qFatal("cannot write %s", qPrintable(path));
            file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
            return path;
        };
        const QString dead = make(QStringLiteral(".lk-0123456789ab.part"), 3600);
        const QString live = make(QStringLiteral(".lk-aaaaaaaaaaaa.part"), 3600);
        const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(liveFd >= 0 && ::flock(liveFd, LOCK_EX) == 0);
        const QStringList kept = {
            live,
            make(QStringLiteral(".lk-bbbbbbbbbbbb.part"), 0), // too fresh to be sure of
            make(QStringLiteral(".lk-notours.part"), 3600),
            make(QStringLiteral("lk-0123456789ab.part"), 3600),
            make(QStringLiteral(".lk-0123456789ab.part.keep"), 3600),
            make(QStringLiteral("holiday.jpg"), 3600),
        };
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("holiday.jpg")), dir.filePath(QStringLiteral(".lk-cccccccccccc.part"))));
        QVERIFY(dir.mkdir(QStringLiteral(".lk-dddddddddddd.part")));

        h.port = await(h.server->start());
        QVERIFY(!QFileInfo::exists(dead));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".lk-cccccccccccc.part"))).isSymLink());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".lk-dddddddddddd.part"))).isDir());
        ::close(liveFd);
    }

    // Another run starting on the same folder leaves a running upload's file alone, however
    // long the sender has been quiet.
    void aLiveUploadsFileSurvivesAnotherStart()
    {
        ReceiveHarness h;
        const QByteArray content(1024 * 1024, 'z');
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", content.size())});
        HalfUpload sender(h, session, content, 300 * 1024);
        QTRY_COMPARE(h.savedNames().size(), 1);
        const QString part = QDir(h.saveDir()).filePath(h.savedNames().first());
        // Everything sent so far is on disk; the file then looks long abandoned.
        QTRY_VERIFY(!h.progress.isEmpty() && h.progress.last().fileBytes == 300 * 1024);
        QTRY_COMPARE(QFileInfo(part).size(), 300 * 1024);
        QFile aged(part);
        QVERIFY(aged.open(QIODevice::ReadOnly));
        QVERIFY(aged.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        aged.close();
        QVERIFY(QFileInfo(part).lastModified().secsTo(QDateTime::currentDateTime()) > 3000);

        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.saveDir = h.saveDir();
        ReceiveHarness other(options);
        QVERIFY(other.port > 0);
        QVERIFY(QFileInfo::exists(part));
        sender.socket.write(content.mid(300 * 1024));
        QTRY_COMPARE(h.savedNames(), QStringList{QStringLiteral("a.bin")});
    }

    // The session stays open for a retry, but its record no longer pretends to be busy.
    void brokenUploadFailsTheRecordAndLeavesNoFile()
    {
        ReceiveHarness h;
        const QByteArray content(1024 * 1024, 'z');
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", content.size())});

        HalfUpload sender(h, session, content, 300 * 1024);
        QTRY_VERIFY(!h.progress.isEmpty());
        QTRY_COMPARE(h.savedNames().size(), 1); // the hidden temporary file, nothing else
        QVERIFY(h.savedNames().first().startsWith('.'));
        sender.socket.abort();

        QTRY_VERIFY(h.savedNames().isEmpty());
        QVERIFY(h.server->hasSession(session.sessionId));
        QTRY_COMPARE(h.records.size(), 2);
        QCOMPARE(h.records[1].status, TransferStatus::failed);
        QCOMPARE(h.records[1].sessionId, session.sessionId);
        QCOMPARE(h.records[1].transferredBytes, 0); // nothing of it was kept

        // The same token works for another try, which brings the session back to life.
        const HttpReply retry = h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", content)).reply();
        QCOMPARE(retry.status, 200);
        QCOMPARE(h.savedNames(), QStringList{"a.bin"});
        QCOMPARE(readFile(h.saveDir() + "/a.bin"), content);
        QCOMPARE(h.records.size(), 4);
        QCOMPARE(h.records[2].status, TransferStatus::inProgress);
        QCOMPARE(h.records[3].status, TransferStatus::completed);
    }

    // A sender that shuts its side of the connection still reads the answer: a body cut
    // short is a failed write (and leaves no file); a complete one is saved.
    void halfClosedUploadIsAnswered_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<int>("status");
        QTest::newRow("after part of the body") << qint64(300 * 1024) << 500;
        QTest::newRow("after the whole body") << qint64(1024 * 1024) << 200;
    }
    void halfClosedUploadIsAnswered()
    {
        QFETCH(qint64, sent);
        QFETCH(int, status);
        ReceiveHarness h;
        const QByteArray content(1024 * 1024, 'h');
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", content.size())});

        HalfUpload sender(h, session, content, sent);
        QTRY_VERIFY(!h.progress.isEmpty());
        QVERIFY(sender.socket.waitForBytesWritten(5000) || sender.socket.bytesToWrite() == 0);
        QCOMPARE(::shutdown(int(sender.socket.socketDescriptor()), SHUT_WR), 0);

        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += sender.socket.readAll(),
                                  sender.socket.state() != QAbstractSocket::ConnectedState || answer.contains("\r\n\r\n")),
                                 10000);
        QTRY_VERIFY((answer += sender.socket.readAll(), parseReplies(answer).size() == 1));
        const HttpReply reply = parseReplies(answer).first();
        QCOMPARE(reply.status, status);
        if (status == 500) {
            QVERIFY2(reply.body.startsWith("write failed"), reply.body);
            QTRY_VERIFY(h.savedNames().isEmpty());
        } else {
            QCOMPARE(h.savedNames(), QStringList{"a.bin"});
            QCOMPARE(readFile(h.saveDir() + "/a.bin"), content);
        }
    }

    void fullDiskAnswersWriteFailed_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small file, written directly") << 60 * 1024;
        QTest::newRow("large file, through the disk worker") << 2 * 1024 * 1024;
    }
    void fullDiskAnswersWriteFailed()
    {
        QFETCH(int, size);
        SmallDisk disk("32k");
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.downloadsDir = disk.path();
        ReceiveHarness h(options);
        const QByteArray content(size, 'f');
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "big.bin", content.size())});
        const HttpReply reply = h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", content)).reply();
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, QByteArray("write failed: No space left on device"));
        QVERIFY(!reply.hasHeader("content-type"));
        QTRY_VERIFY(h.savedNames().isEmpty());
        QVERIFY(h.server->hasSession(session.sessionId));
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.records[1].status, TransferStatus::failed);
    }

    void simultaneousUploadsOfOneNameGetTwoPaths()
    {
        ReceiveHarness h;
        const QByteArray x(4 * 1024 * 1024, 'x'), y(4 * 1024 * 1024, 'y');
        const PrepareResponse session = h.acceptedOffer({fileEntry("x", "same.txt", x.size()), fileEntry("y", "same.txt", y.size())});
        CurlRun first(h.uploadArgs(session.sessionId, "x", *session.tokenFor("x"), h.scratchFile("x", x)));
        CurlRun second(h.uploadArgs(session.sessionId, "y", *session.tokenFor("y"), h.scratchFile("y", y)));
        QCOMPARE(first.collect().reply().status, 200);
        QCOMPARE(second.collect().reply().status, 200);
        QCOMPARE(h.savedNames(), (QStringList{"same (1).txt", "same.txt"}));
        const TransferSession &done = h.records.last();
        QCOMPARE(done.status, TransferStatus::completed);
        QVERIFY(done.savedPaths.value("x") != done.savedPaths.value("y"));
        QCOMPARE(readFile(done.savedPaths.value("x")), x);
        QCOMPARE(readFile(done.savedPaths.value("y")), y);
    }

    void stopDeclinesWaitingOffersAndDropsRunningUploads()
    {
        ReceiveHarness h;
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", 1 << 20)});
        h.mode = ReceiveHarness::Mode::hold;
        CurlRun waiting({"--data-binary", QString::fromUtf8(ReceiveHarness::offerJson({})), h.url(kPreparePath)});
        QTRY_COMPARE(h.held.size(), 1);
        QTcpSocket uploader;
        uploader.connectToHost(QHostAddress::LocalHost, quint16(h.port));
        QVERIFY(uploader.waitForConnected(5000));
        uploader.write(uploadHead(h, session, "a", 1 << 20) + QByteArray(1000, 'a'));
        QTRY_VERIFY(!h.progress.isEmpty());
        QTRY_COMPARE(h.savedNames().size(), 1); // the upload's temporary file

        await(h.server->stop());
        QCOMPARE(h.server->port(), 0);
        QCOMPARE(h.server->sessionCount(), 0);
        // Nothing of the cut-off upload is left once stop() is done: a process that ends
        // right after it must not leave its temporary file behind.
        QCOMPARE(h.savedNames(), QStringList());
        QTRY_COMPARE(uploader.state(), QAbstractSocket::UnconnectedState);
        // The waiting sender hears a decline, not a dropped connection, and the one
        // deciding learns that the offer is gone.
        const CurlResult declined = waiting.collect();
        QCOMPARE(declined.exitCode, 0);
        QCOMPARE(declined.reply().status, 403);
        QCOMPARE(declined.reply().body, QByteArray("rejected"));
        QVERIFY(h.withdrawals.last()->isCancelled());
        QCOMPARE(h.records.size(), 1); // the first accept; nothing for what the stop ended

        // A late accept of the declined offer opens nothing.
        const qsizetype records = h.records.size();
        h.held[0]->complete(PrepareDecision::accept);
        QTest::qWait(50);
        QCOMPARE(h.records.size(), records);
        QCOMPARE(h.server->sessionCount(), 0);
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray info = "GET /api/lk/v1/info HTTP/1.1\r\nHost: x\r\n";
        const QByteArray cancel = "POST /api/lk/v1/cancel?sessionId=s HTTP/1.1\r\nHost: x\r\n";
        const QByteArray prepare = "POST /api/lk/v1/prepare HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400;
        QTest::newRow("bad version") << QByteArray("GET /api/lk/v1/info HTTP/x.1\r\n\r\n") << 400;
        QTest::newRow("extra word in request line") << QByteArray("GET /api/lk/v1/info HTTP/1.1 extra\r\n\r\n") << 400;
        QTest::newRow("space in header name") << info + "Bad Name: x\r\n\r\n" << 400;
        QTest::newRow("NUL in header value") << info + QByteArray("X: a\0b\r\n\r\n", 11) << 400;
        QTest::newRow("content-length and chunked") << cancel + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400;
        QTest::newRow("chunked and content-length") << cancel + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" << 400;
        QTest::newRow("two content-lengths") << cancel + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc" << 400;
        QTest::newRow("content-length not a number") << cancel + "Content-Length: 3x\r\n\r\nabc" << 400;
        QTest::newRow("negative content-length") << cancel + "Content-Length: -1\r\n\r\n" << 400;
        QTest::newRow("unknown transfer coding") << cancel + "Transfer-Encoding: gzip\r\n\r\n" << 400;
        QTest::newRow("chunked not last") << cancel + "Transfer-Encoding: chunked, gzip\r\n\r\n" << 400;
        QTest::newRow("bad chunk size") << prepare + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
        QTest::newRow("header over 16 KiB") << info + "X-Big: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n" << 431;
        QByteArray many = info;
        for (int i = 0; i < 2000; ++i)
            many += "X-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("many small headers") << many + "\r\n" << 431;
        QTest::newRow("request line over 16 KiB") << "GET /" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n" << 431;
        QTest::newRow("prepare over 32 MiB declared") << prepare + "Content-Length: 33554433\r\n\r\n{" << 413;
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ReceiveHarness h;
        bool closed = false;
        const QList<HttpReply> replies = parseReplies(rawExchange(quint16(h.port), request, 5000, &closed));
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].status, status);
        QVERIFY(closed);
        QVERIFY(h.offers.isEmpty());
        if (status == 413)
            QCOMPARE(replies[0].body, QByteArray("payload too large"));
    }

    void headOfExactly16KiBIsAccepted()
    {
        ReceiveHarness h;
        QByteArray request = "GET /api/lk/v1/info HTTP/1.1\r\nX-Fill: ";
        const QByteArray end = "\r\nConnection: close\r\n\r\n";
        request += QByteArray(16 * 1024 - request.size() - end.size(), 'a') + end;
        QCOMPARE(request.size(), 16 * 1024);
        const QList<HttpReply> replies = parseReplies(rawExchange(quint16(h.port), request));
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].status, 200);
    }

    void oversizedChunkedPrepareIsRefused()
    {
        ReceiveHarness h;
        const QString body = h.scratchFile("big", QByteArray(33 * 1024 * 1024, ' '));
        const HttpReply reply = curl({"-H", "Transfer-Encoding: chunked", "--data-binary", "@" + body, h.url(kPreparePath)})
                                    .reply();
        QCOMPARE(reply.status, 413);
        QCOMPARE(reply.body, QByteArray("payload too large"));
        QVERIFY(h.offers.isEmpty());
    }

    void hostileNamesLandInsideTheSaveFolder()
    {
        ReceiveHarness h;
        const QStringList offered{"../../escape.txt", "..\\..\\win.txt", "/etc/passwd", "C:\\Users\\x\\abs.txt",
                                  QString::fromUtf8("nul\0byte.txt", 12), "tab\tand\nnewline", "..", ".", "folder/", "",
                                  QString(300, 'a') + ".txt", ".hidden", "dir/sub\\mixed.md",
                                  QStringLiteral(u"holiday\u202Egpj.sh")};
        QStringList expected{".hidden", "abs.txt", QString(251, 'a') + ".txt", "escape.txt", "holidaygpj.sh", "mixed.md",
                                   "nul_byte.txt", "passwd", "tab_and_newline", "unnamed", "unnamed (1)", "unnamed (2)",
                                   "unnamed (3)", "win.txt"};
        expected.sort();
        QList<FileEntry> files;
        for (int i = 0; i < offered.size(); ++i)
            files.append(fileEntry(QString::number(i), offered[i], 1));
        const PrepareResponse session = h.acceptedOffer(files);
        for (const FileEntry &f : files)
            QCOMPARE(h.upload(session.sessionId, f.id, *session.tokenFor(f.id), h.scratchFile(f.id, "x")).reply().status, 200);
        QCOMPARE(h.savedNames(), expected);
        QCOMPARE(QDir(h.downloads.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Larkspire Duzi"});
        QCOMPARE(h.records.last().status, TransferStatus::completed);
    }

    void existingSymlinkIsNeverFollowed()
    {
        ReceiveHarness h;
        QTemporaryDir outside;
        const QString target = outside.filePath("target.txt");
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(h.saveDir()));
        QVERIFY(QFile::link(target, h.saveDir() + "/link.txt"));
        QVERIFY(QFile::link(outside.filePath("dangling"), h.saveDir() + "/dangling.txt"));
        const PrepareResponse session = h.acceptedOffer({fileEntry("1", "link.txt", 3), fileEntry("2", "dangling.txt", 3)});
        QCOMPARE(h.upload(session.sessionId, "1", *session.tokenFor("1"), h.scratchFile("1", "one")).reply().status, 200);
        QCOMPARE(h.upload(session.sessionId, "2", *session.tokenFor("2"), h.scratchFile("2", "two")).reply().status, 200);
        QCOMPARE(readFile(target), QByteArray());
        QVERIFY(!QFileInfo::exists(outside.filePath("dangling")));
        QCOMPARE(readFile(h.saveDir() + "/link (1).txt"), QByteArray("one"));
        QCOMPARE(readFile(h.saveDir() + "/dangling (1).txt"), QByteArray("two"));
    }

    void folderAtTheNameFailsTheUpload()
    {
        ReceiveHarness h;
        QVERIFY(QDir().mkpath(h.saveDir() + "/taken.txt"));
        const PrepareResponse session = h.acceptedOffer({fileEntry("1", "taken.txt", 3)});
        const HttpReply reply = h.upload(session.sessionId, "1", *session.tokenFor("1"), h.scratchFile("1", "abc")).reply();
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, QByteArray("Internal Server Error"));
        QVERIFY(h.server->hasSession(session.sessionId));
        QCOMPARE(h.savedNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestReceiveFaults)
#include "test_receive_faults.moc"
