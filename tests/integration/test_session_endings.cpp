// How offers and sessions end on the receive server when nobody finishes them: a sender
// that stops waiting for the decision, an offer with nothing in it, and a session whose
// uploads stop coming (idle limit on a clock the test moves).
#include "manual_clock.h"
#include "receive_harness.h"
#include "test_support.h"
#include "transfer/receive_server.h"
#include <QTcpSocket>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

QByteArray uploadHead(const ReceiveHarness &h, const PrepareResponse &session, const QString &fileId, qint64 length)
{
    return "POST /api/lk/v1/upload?sessionId=" + session.sessionId.toUtf8() + "&fileId=" + fileId.toUtf8()
        + "&token=" + session.tokenFor(fileId)->toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(h.port)
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

ReceiveServer::Options onClock(Clock *clock)
{
    ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
    options.clock = clock;
    return options;
}

// Lets the server's idle check run at least once.
void letIdleCheckRun()
{
    QTest::qWait(ReceiveServer::kIdleCheckMs + 300);
}

} // namespace

class TestSessionEndings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void senderHangingUpWithdrawsTheOffer()
    {
        ReceiveHarness h;
        h.mode = ReceiveHarness::Mode::hold;
        const QList<FileEntry> files{fileEntry("a", "a.txt", 3)};
        CurlRun patient({"--data-binary", QString::fromUtf8(ReceiveHarness::offerJson(files)), h.url(kPreparePath)});
        CurlRun leaving({"--data-binary", QString::fromUtf8(ReceiveHarness::offerJson(files)), h.url(kPreparePath)});
        QTRY_COMPARE(h.held.size(), 2);

        // Which offer arrived first is not known; end one sender and see which was withdrawn.
        leaving.process().kill();
        QTRY_VERIFY(h.withdrawals[0]->isCancelled() || h.withdrawals[1]->isCancelled());
        QTest::qWait(200);
        const int gone = h.withdrawals[0]->isCancelled() ? 0 : 1;
        QVERIFY2(!h.withdrawals[1 - gone]->isCancelled(), "a sender that keeps waiting is not withdrawn");
        QVERIFY(h.held[gone]->isCompleted()); // the one deciding was let go
        QVERIFY(h.records.isEmpty());
        QCOMPARE(h.server->sessionCount(), 0);

        // The patient sender still gets its answer.
        h.held[1 - gone]->complete(PrepareDecision::accept);
        QCOMPARE(patient.collect().reply().status, 200);
        QCOMPARE(h.records.size(), 1);
        QCOMPARE(h.records[0].status, TransferStatus::inProgress);
    }

    void acceptedEmptyOfferIsDoneAtOnce()
    {
        ReceiveHarness h;
        const PrepareResponse session = h.acceptedOffer({});
        QVERIFY(session.fileTokens.isEmpty());
        QCOMPARE(h.records.size(), 1);
        QCOMPARE(h.records[0].sessionId, session.sessionId);
        QCOMPARE(h.records[0].status, TransferStatus::completed);
        QCOMPARE(h.records[0].transferredBytes, 0);
        QCOMPARE(h.server->sessionCount(), 0);
        // Nothing is left open to cancel.
        QCOMPARE(curl({"-X", "POST", h.url(kCancelPath, "sessionId=" + session.sessionId)}).reply().status, 200);
        QCOMPARE(h.records.size(), 1);
    }

    void idleSessionFailsAndRefusesLateUploads()
    {
        ManualClock clock;
        ReceiveHarness h(onClock(&clock));
        const QList<FileEntry> files{fileEntry("a", "a.txt", 5), fileEntry("b", "b.txt", 5)};
        const PrepareResponse session = h.acceptedOffer(files);

        // Progress restarts the limit: 50 s, an upload, 50 s more is not idle for 60 s.
        clock.advance(50'000);
        QCOMPARE(h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", "hello")).reply().status,
                 200);
        clock.advance(ReceiveServer::kIdleLimitMs - 1);
        letIdleCheckRun();
        QCOMPARE(h.records.size(), 1);
        QVERIFY(h.server->hasSession(session.sessionId));

        clock.advance(1);
        QTRY_COMPARE(h.records.size(), 2);
        const TransferSession &failed = h.records[1];
        QCOMPARE(failed.sessionId, session.sessionId);
        QCOMPARE(failed.status, TransferStatus::failed);
        QCOMPARE(failed.transferredBytes, 5); // what was saved stays, and says so
        QCOMPARE(failed.savedPaths.size(), 1);
        QVERIFY(!h.server->hasSession(session.sessionId));

        const HttpReply late = h.upload(session.sessionId, "b", *session.tokenFor("b"), h.scratchFile("b", "late!")).reply();
        QCOMPARE(late.status, 404);
        QCOMPARE(late.body, QByteArray("unknown session"));
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.savedNames(), QStringList{"a.txt"});
    }

    // Found idle by the upload itself, before the periodic check has looked.
    void lateUploadIsRefusedEvenBeforeTheCheckRuns()
    {
        ManualClock clock;
        ReceiveHarness h(onClock(&clock));
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.txt", 1)});
        clock.advance(ReceiveServer::kIdleLimitMs);
        const HttpReply late = h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", "x")).reply();
        QCOMPARE(late.status, 404);
        QCOMPARE(h.records.last().status, TransferStatus::failed);
    }

    void stalledUploadIsEndedWithItsSession()
    {
        ManualClock clock;
        ReceiveHarness h(onClock(&clock));
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.bin", 1 << 20)});
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, quint16(h.port));
        QVERIFY(sender.waitForConnected(5000));
        sender.write(uploadHead(h, session, "a", 1 << 20) + QByteArray(1000, 'a'));
        QTRY_VERIFY(!h.progress.isEmpty());
        QTRY_COMPARE(h.savedNames().size(), 1); // the temporary file

        clock.advance(ReceiveServer::kIdleLimitMs);
        QTRY_COMPARE(sender.state(), QAbstractSocket::UnconnectedState);
        const QList<HttpReply> replies = parseReplies(sender.readAll());
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].status, 404);
        QCOMPARE(replies[0].body, QByteArray("unknown session"));
        QTRY_VERIFY(h.savedNames().isEmpty());
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.records[1].status, TransferStatus::failed);
    }
};

QTEST_GUILESS_MAIN(TestSessionEndings)
#include "test_session_endings.moc"
