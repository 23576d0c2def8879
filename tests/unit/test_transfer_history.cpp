// The history of finished transfers: what a record keeps through the file, which records
// are kept, a damaged file set aside, and the state container reading it back after a
// restart. Also the outgoing progress figures a send page shows, on a clock moved by hand.
#include "app_state/app_state.h"
#include "manual_clock.h"
#include "test_support.h"
#include "transfer/outgoing_progress.h"
#include "transfer/transfer_history.h"
#include <QtTest>

using namespace lk;

namespace {

TransferSession record(const QString &id, FileTransferStatus status, qint64 endedAtMs,
                       TransferDirection direction = TransferDirection::receive)
{
    TransferSession s;
    s.sessionId = id;
    s.peerId = QStringLiteral("peer-") + id;
    s.peerName = QStringLiteral("Peer ") + id;
    s.direction = direction;
    s.status = status;
    s.endedAtMs = endedAtMs;
    s.transferredBytes = 10;
    s.files = {{QStringLiteral("f1"), QStringLiteral("a.txt"), 7, std::nullopt, std::nullopt},
               {QStringLiteral("f2"), QStringLiteral("b.txt"), 3, std::nullopt, std::nullopt}};
    if (direction == TransferDirection::receive && status == TransferStatus::completed)
        s.savedPaths = {{QStringLiteral("f1"), QStringLiteral("/downloads/a.txt")},
                        {QStringLiteral("f2"), QStringLiteral("/downloads/b.txt")}};
    return s;
}

QStringList ids(const QList<TransferSession> &list)
{
    QStringList out;
    for (const auto &s : list)
        out << s.sessionId;
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestTransferHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFieldSurvivesTheFile()
    {
        QTemporaryDir dir;
        const TransferHistory history(dir.filePath(QStringLiteral("sub/transfers.json")));
        const QList<TransferSession> records = {
            record(QStringLiteral("r1"), TransferStatus::completed, 1'700'000'000'123),
            record(QStringLiteral("s1"), TransferStatus::rejected, 1'700'000'000'000, TransferDirection::send),
            record(QStringLiteral("r2"), TransferStatus::failed, 1'600'000'000'000),
            record(QStringLiteral("s2"), TransferStatus::cancelled, 1'500'000'000'000, TransferDirection::send),
        };
        history.save(records); // the folder is made on the way
        const QList<TransferSession> back = history.load();
        QCOMPARE(back.size(), records.size());
        for (qsizetype i = 0; i < back.size(); ++i) {
            const TransferSession &a = records[i], &b = back[i];
            QCOMPARE(b.sessionId, a.sessionId);
            QCOMPARE(b.peerId, a.peerId);
            QCOMPARE(b.peerName, a.peerName);
            QCOMPARE(b.direction, a.direction);
            QCOMPARE(b.status, a.status);
            QCOMPARE(b.endedAtMs, a.endedAtMs);
            QCOMPARE(b.transferredBytes, a.transferredBytes);
            QCOMPARE(b.files, a.files);
            QCOMPARE(b.savedPaths, a.savedPaths);
        }
    }

    // Running records are not history; past the limit the oldest go.
    void onlyTheNewestFinishedAreKept()
    {
        QList<TransferSession> records;
        records.append(record(QStringLiteral("running"), TransferStatus::inProgress, 0));
        records.append(record(QStringLiteral("waiting"), TransferStatus::awaitingApproval, 0));
        for (int i = 0; i < TransferHistory::kLimit + 20; ++i)
            records.append(record(QString::number(i), TransferStatus::completed, 1'000 + i));
        const QList<TransferSession> kept = TransferHistory::fromJson(TransferHistory::toJson(records));
        QCOMPARE(kept.size(), TransferHistory::kLimit);
        QCOMPARE(kept.first().sessionId, QStringLiteral("0"));
        QCOMPARE(kept.last().sessionId, QString::number(TransferHistory::kLimit - 1));
    }

    void aDamagedFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = TransferHistory::toJson({record(QStringLiteral("r1"), TransferStatus::completed, 5)});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("another version") << QByteArray(good).replace("\"version\":1", "\"version\":9");
        QTest::newRow("records not a list") << QByteArray(R"({"version":1,"records":{}})");
        QTest::newRow("a record not an object") << QByteArray(R"({"version":1,"records":[3]})");
        QTest::newRow("unknown status") << QByteArray(good).replace("\"completed\"", "\"exploded\"");
        QTest::newRow("unknown direction") << QByteArray(good).replace("\"receive\"", "\"sideways\"");
        QTest::newRow("a record still running") << QByteArray(good).replace("\"completed\"", "\"inProgress\"");
        QTest::newRow("a size that is text") << QByteArray(good).replace("\"size\":7", "\"size\":\"7\"");
        QTest::newRow("files missing") << QByteArray(R"({"version":1,"records":[{"id":"a","peerName":"p","direction":"send","status":"failed","endedAt":1}]})");
    }
    void aDamagedFileIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transfers.json"));
        write(path, "an older damaged file");
        write(path + QStringLiteral(".damaged"), "older");
        write(path, bytes);
        QVERIFY(TransferHistory(path).load().isEmpty());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readAll(path + QStringLiteral(".damaged")), bytes);
    }

    // The state container reads the history at start and writes it when records end: a
    // record that finished in one run is there in the next, with its end time by the
    // container's clock; a corrupted file starts an empty history and the next end writes
    // a good one.
    void theHistorySurvivesARestartOfTheStateContainer()
    {
        QTemporaryDir dir;
        lk::test::TempPreferences prefs;
        ManualClock clock(1'750'000'000'000);
        AppState::Options options{prefs.get(), &clock};
        options.historyFile = dir.filePath(QStringLiteral("transfers.json"));
        {
            AppState state(options);
            TransfersNotifier *transfers = state.transfersProvider.notifier();
            QVERIFY(transfers->state().isEmpty());
            TransferSession running = record(QStringLiteral("r1"), TransferStatus::inProgress, 0);
            transfers->upsert(running);
            QVERIFY(!QFile::exists(options.historyFile)); // nothing ended yet
            transfers->updateProgress(QStringLiteral("r1"), 5, 100.0);
            clock.advance(60'000);
            running.status = TransferStatus::completed;
            transfers->upsert(running);
            transfers->upsert(record(QStringLiteral("s1"), TransferStatus::awaitingApproval, 0, TransferDirection::send));
        }
        {
            AppState state(options);
            const QList<TransferSession> restored = state.transfersProvider.notifier()->state();
            QCOMPARE(ids(restored), QStringList{QStringLiteral("r1")});
            QCOMPARE(restored.first().endedAtMs, 1'750'000'060'000);
            QCOMPARE(restored.first().status, TransferStatus::completed);
            // Clearing is kept too.
            state.transfersProvider.notifier()->clearFinished();
        }
        {
            AppState state(options);
            QVERIFY(state.transfersProvider.notifier()->state().isEmpty());
        }

        write(options.historyFile, "{\"version\":1,\"records\":[{\"id\":");
        {
            AppState state(options);
            QVERIFY(state.transfersProvider.notifier()->state().isEmpty());
            QVERIFY(QFile::exists(options.historyFile + QStringLiteral(".damaged")));
            state.transfersProvider.notifier()->upsert(record(QStringLiteral("r2"), TransferStatus::failed, 0));
        }
        QCOMPARE(ids(TransferHistory(options.historyFile).load()), QStringList{QStringLiteral("r2")});
    }

    // Reports come per written piece; listeners hear at most one change per interval and
    // the figures they read are current at that moment.
    void outgoingProgressIsThrottled()
    {
        ManualClock clock;
        OutgoingProgress progress(clock);
        int changes = 0;
        connect(&progress, &OutgoingProgress::changed, this, [&] { ++changes; });
        progress.start({{QStringLiteral("a"), QStringLiteral("a.bin"), 1000, std::nullopt, std::nullopt},
                        {QStringLiteral("b"), QStringLiteral("b.bin"), 3000, std::nullopt, std::nullopt}});
        QCOMPARE(changes, 1);
        QCOMPARE(progress.totalBytes(), 4000);
        QCOMPARE(progress.currentIndex(), -1);

        changes = 0;
        for (int i = 1; i <= 100; ++i)
            progress.report(QStringLiteral("a"), i * 10); // within one interval
        QCOMPARE(changes, 1); // the first at once, the rest wait for the interval
        clock.advance(OutgoingProgress::kIntervalMs);
        QCOMPARE(changes, 2);
        QCOMPARE(progress.doneBytes(), 1000);
        QCOMPARE(progress.currentName(), QStringLiteral("a.bin"));

        progress.report(QStringLiteral("unknown"), 500);
        progress.report(QStringLiteral("b"), 1500);
        progress.flush();
        QCOMPARE(changes, 3);
        QCOMPARE(progress.doneBytes(), 2500);
        QCOMPARE(progress.currentName(), QStringLiteral("b.bin"));
        QCOMPARE(progress.currentDone(), 1500);
        QCOMPARE(progress.currentSize(), 3000);
        QVERIFY(!progress.bytesPerSecond()); // too short a span to say

        // Quiet for an interval: the next report is published at once.
        clock.advance(OutgoingProgress::kIntervalMs * 2);
        changes = 0;
        progress.report(QStringLiteral("b"), 3000);
        QCOMPARE(changes, 1);
        QCOMPARE(progress.doneBytes(), 4000);
        // From the first published count (10 bytes at 0 ms) to 4000 bytes at 300 ms; nothing left.
        QVERIFY(qFuzzyCompare(progress.bytesPerSecond().value_or(-1), (4000 - 10) / 0.3));
        QCOMPARE(progress.secondsLeft().value_or(-1), 0);
    }
};

QTEST_GUILESS_MAIN(TestTransferHistory)
#include "test_transfer_history.moc"
