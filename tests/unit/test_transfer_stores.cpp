// The transfers store and the incoming-requests queue: order, in-place replacement,
// wholesale state replacement, and one-shot resolution.
#include "transfer/incoming_requests_notifier.h"
#include "transfer/session_progress.h"
#include "transfer/transfers_notifier.h"
#include "test_support.h"
#include <QtTest>
#include <limits>

using namespace lk;

static TransferSession session(const QString &id, FileTransferStatus status = TransferStatus::inProgress)
{
    TransferSession s;
    s.sessionId = id;
    s.status = status;
    return s;
}

static QStringList ids(const QList<TransferSession> &list)
{
    QStringList out;
    for (const auto &s : list)
        out << s.sessionId;
    return out;
}

class TestTransferStores : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void upsertPrependsNewAndReplacesInPlace()
    {
        TransfersNotifier n;
        QSignalSpy spy(&n, &Notifier::stateChanged);
        n.upsert(session("A"));
        n.upsert(session("B"));
        n.upsert(session("C"));
        QCOMPARE(ids(n.state()), QStringList({"C", "B", "A"}));
        const QList<TransferSession> before = n.state();
        n.upsert(session("B", TransferStatus::completed));
        QCOMPARE(ids(n.state()), QStringList({"C", "B", "A"}));
        QCOMPARE(n.state()[1].status, TransferStatus::completed);
        QCOMPARE(before[1].status, TransferStatus::inProgress); // the old list is untouched
        QCOMPARE(spy.count(), 4);
    }

    void progressReplacesOnlyKnownRecords()
    {
        TransfersNotifier n;
        TransferSession s = session("A");
        s.files = {FileEntry{"1", "a", 10}, FileEntry{"2", "b", 20}};
        n.upsert(s);
        QSignalSpy spy(&n, &Notifier::stateChanged);
        n.updateProgress("nope", 5);
        QCOMPARE(spy.count(), 0);
        n.updateProgress("A", 7);
        n.updateProgress("A", 7); // the same count still notifies
        QCOMPARE(spy.count(), 2);
        QCOMPARE(n.state()[0].transferredBytes, 7);
        QCOMPARE(n.state()[0].status, TransferStatus::inProgress);
        QCOMPARE(n.state()[0].totalBytes(), 30);
        QCOMPARE(session("empty").totalBytes(), 0);
    }

    void sessionProgressSumsPerFileCounts()
    {
        SessionProgress p;
        QCOMPARE(p.report("s", "f1", 10), 10);
        QCOMPARE(p.report("s", "f1", 40), 40);
        QCOMPARE(p.report("s", "f2", 5), 45);
        QCOMPARE(p.report("other", "f1", 1), 1);
        p.forget("s");
        QCOMPARE(p.report("s", "f2", 6), 6);
    }

    void requestsResolveOnceAndLeaveTheQueue()
    {
        IncomingRequestsNotifier n;
        LkDevice d{"dev", "Peer"};
        auto first = n.enqueue(d, {});
        auto second = n.enqueue(d, {FileEntry{"1", "x", 1}});
        QCOMPARE(n.state().size(), 2);
        QVERIFY(n.state()[0] == first);

        // Resolving the second first leaves only the first.
        n.resolve(second, PrepareDecision::reject);
        QCOMPARE(n.state().size(), 1);
        QVERIFY(n.state()[0] == first);
        QVERIFY(second->isAnswered());
        QCOMPARE(*second->completer()->value(), PrepareDecision::reject);

        // A second resolution does not complete again; the list still drops it.
        n.resolve(second, PrepareDecision::accept);
        QCOMPARE(*second->completer()->value(), PrepareDecision::reject);

        auto waiter = [](std::shared_ptr<Completer<PrepareDecision>> c) -> QCoro::Task<PrepareDecision> {
            co_return co_await c->wait();
        };
        auto pending = waiter(first->completer());
        n.resolve(first, PrepareDecision::accept);
        QCOMPARE(test::await(std::move(pending)), PrepareDecision::accept);
        QVERIFY(n.state().isEmpty());
    }

    // An answered offer (its files among it) is freed at once, not kept as the store's
    // previous state until the next offer; listeners still see that state while told.
    void anAnsweredRequestIsFreed()
    {
        IncomingRequestsNotifier n;
        std::weak_ptr<IncomingRequest> answered = n.enqueue(LkDevice{"dev", "Peer"}, {FileEntry{"1", "x", 1}});
        qsizetype seenBefore = -1;
        connect(&n, &Notifier::stateChanged, this, [&] { seenBefore = n.previousState().size(); });
        n.resolve(answered.lock(), PrepareDecision::reject);
        QCOMPARE(seenBefore, 1);
        QVERIFY(answered.expired());
    }

    // Sizes are the peer's word: their sum stops at the ends of 64 bits instead of wrapping.
    void totalsOfHugeSizesSaturate()
    {
        const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
        const auto total = [](QList<qint64> sizes) {
            TransferSession s;
            for (qint64 size : sizes)
                s.files.append(FileEntry{"f", "f", size});
            return std::pair(s.totalBytes(), IncomingRequest(LkDevice{}, s.files).totalBytes());
        };
        QCOMPARE(total({max, 0}), std::pair(max, max));
        QCOMPARE(total({max, max}), std::pair(max, max));
        QCOMPARE(total({max - 1, 1}), std::pair(max, max));
        QCOMPARE(total({min, -1}), std::pair(min, min));
        QCOMPARE(total({5, 7}), std::pair(qint64(12), qint64(12)));
    }
};

QTEST_GUILESS_MAIN(TestTransferStores)
#include "test_transfer_stores.moc"
