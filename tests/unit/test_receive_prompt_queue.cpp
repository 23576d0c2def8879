// The order in which incoming offers are put to the user: oldest first, one at a time, the
// next only after the current one is answered; offers answered or withdrawn while they wait
// are never shown; the current one's withdrawal is reported, and a queue that goes away
// declines what it was showing. Driven through the real offers store.
#include "ui/receive_prompt_queue.h"
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace lk;

namespace {

LkDevice peer(const QString &name)
{
    LkDevice device;
    device.id = name;
    device.displayName = name;
    device.address = QStringLiteral("127.0.0.1");
    return device;
}

// The name of the offer shown now, "" for none.
QString currentName(const ReceivePromptQueue &queue)
{
    return queue.current() ? queue.current()->device().displayName : QString();
}

// -1 while unanswered, else the decision's value.
int decisionOf(const IncomingRequestPtr &request)
{
    const auto &value = request->completer()->value();
    return value ? int(*value) : -1;
}

} // namespace

class TestReceivePromptQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void severalWaitingAreShownOneAtATimeOldestFirst()
    {
        IncomingRequestsNotifier store;
        ReceivePromptQueue queue;
        queue.setNotifier(&store);
        QSignalSpy changes(&queue, &ReceivePromptQueue::currentChanged);

        const IncomingRequestPtr alice = store.enqueue(peer("Alice"), {});
        const IncomingRequestPtr bob = store.enqueue(peer("Bob"), {});
        const IncomingRequestPtr carol = store.enqueue(peer("Carol"), {});
        QCOMPARE(currentName(queue), QStringLiteral("Alice"));
        QCOMPARE(changes.count(), 1); // later arrivals do not replace the one on screen

        queue.answer(QmlDecision::Accept);
        QCOMPARE(decisionOf(alice), int(PrepareDecision::accept));
        // The next one waits for the prompt that showed this one to finish closing.
        QCOMPARE(currentName(queue), QString());
        QTRY_COMPARE(currentName(queue), QStringLiteral("Bob"));

        queue.answer(QmlDecision::Reject);
        QTRY_COMPARE(currentName(queue), QStringLiteral("Carol"));
        queue.answer(QmlDecision::Accept);
        QCOMPARE(currentName(queue), QString());
        QCOMPARE((QList<int>{decisionOf(alice), decisionOf(bob), decisionOf(carol)}), (QList<int>{0, 1, 0}));
        QVERIFY(store.state().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(currentName(queue), QString());
        QCOMPARE(changes.count(), 6); // three shown, three let go
    }

    void offersAnsweredOrWithdrawnWhileWaitingAreSkipped()
    {
        IncomingRequestsNotifier store;
        ReceivePromptQueue queue;
        queue.setNotifier(&store);
        QSignalSpy withdrawn(&queue, &ReceivePromptQueue::currentWithdrawn);

        store.enqueue(peer("Alice"), {});
        const IncomingRequestPtr bob = store.enqueue(peer("Bob"), {});
        const IncomingRequestPtr carol = store.enqueue(peer("Carol"), {});
        store.enqueue(peer("Dave"), {});
        store.withdraw(bob); // goes without a word
        carol->completer()->complete(PrepareDecision::accept); // answered elsewhere, still listed
        QCOMPARE(withdrawn.count(), 0);

        queue.answer(QmlDecision::Reject);
        QTRY_COMPARE(currentName(queue), QStringLiteral("Dave"));
        QCOMPARE(decisionOf(carol), int(PrepareDecision::accept));
    }

    void aWithdrawnCurrentOfferIsReportedAndStaysUntilAnswered()
    {
        IncomingRequestsNotifier store;
        ReceivePromptQueue queue;
        queue.setNotifier(&store);
        QSignalSpy withdrawn(&queue, &ReceivePromptQueue::currentWithdrawn);

        std::weak_ptr<IncomingRequest> alice = store.enqueue(peer("Alice"), {});
        store.enqueue(peer("Bob"), {});
        store.withdraw(alice.lock());
        QCOMPARE(withdrawn.count(), 1);
        QCOMPARE(withdrawn.at(0).at(0).value<QObject *>(), queue.currentObject());
        // Still current (and alive) while its prompt closes, though the store let it go.
        QCOMPARE(currentName(queue), QStringLiteral("Alice"));
        QCOMPARE(store.state().size(), 1);

        // The prompt closing answers it; that changes nothing, and the next one follows.
        queue.answer(QmlDecision::Accept);
        QVERIFY(alice.expired());
        QTRY_COMPARE(currentName(queue), QStringLiteral("Bob"));
        QCOMPARE(withdrawn.count(), 1);
    }

    void nothingIsShownWhileInactive()
    {
        IncomingRequestsNotifier store;
        ReceivePromptQueue queue;
        queue.setActive(false);
        queue.setNotifier(&store);
        store.enqueue(peer("Alice"), {});
        QCOMPARE(currentName(queue), QString());
        queue.setActive(true);
        QCOMPARE(currentName(queue), QStringLiteral("Alice"));
    }

    void offersWaitingBeforeTheQueueExistsAreShown()
    {
        IncomingRequestsNotifier store;
        store.enqueue(peer("Alice"), {});
        ReceivePromptQueue queue;
        queue.setNotifier(&store);
        QCOMPARE(currentName(queue), QStringLiteral("Alice"));
    }

    void aQueueGoingAwayDeclinesOnlyTheOfferOnScreen()
    {
        IncomingRequestsNotifier store;
        auto queue = std::make_unique<ReceivePromptQueue>();
        queue->setNotifier(&store);
        const IncomingRequestPtr alice = store.enqueue(peer("Alice"), {});
        const IncomingRequestPtr bob = store.enqueue(peer("Bob"), {});
        queue.reset();
        QCOMPARE(decisionOf(alice), int(PrepareDecision::reject));
        QCOMPARE(decisionOf(bob), -1);
        QCOMPARE(store.state().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReceivePromptQueue)
#include "test_receive_prompt_queue.moc"
