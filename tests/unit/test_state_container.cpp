// The provider container: lazy computation, invalidation with dispose hooks and
// dependent rebuilds, error propagation, wholesale notifier state, no dropping.
#include "state/provider.h"
#include "test_support.h"
#include <QtTest>
#include <qcorotimer.h>

using namespace lk;

namespace {
struct Boom : Error {
    using Error::Error;
};

class ListNotifier : public StateNotifier<QList<int>> {
public:
    ListNotifier() : StateNotifier({}) {}
    void add(int v)
    {
        QList<int> next = state();
        next.append(v);
        setState(next);
    }
};

// A small container of four providers: base ← dependent ← plain, and a notifier.
struct Graph {
    int baseBuilds = 0;
    int dependentBuilds = 0;
    bool failBase = false;
    QStringList log;
    FutureProvider<int> base{QStringLiteral("base"), [this](ProviderRef ref) -> QCoro::Task<int> {
        const int build = ++baseBuilds;
        ref.onDispose([this, build] { log << QStringLiteral("dispose base %1").arg(build); });
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (failBase)
            throw Boom(QStringLiteral("store unreadable"));
        co_return build * 10;
    }};
    FutureProvider<int> dependent{QStringLiteral("dependent"), [this](ProviderRef ref) -> QCoro::Task<int> {
        const int value = co_await ref.watchFuture(base);
        const int build = ++dependentBuilds;
        log << QStringLiteral("start dependent %1").arg(build);
        ref.onDispose([this, build] { log << QStringLiteral("dispose dependent %1").arg(build); });
        co_return value + 1;
    }};
    PlainProvider<bool> ready{QStringLiteral("ready"), [this](ProviderRef ref) {
        return ref.watchStatus(dependent) == Provider::Status::Data;
    }};
    NotifierProvider<ListNotifier> list{QStringLiteral("list"), [](ProviderRef) { return std::make_unique<ListNotifier>(); }};
};
} // namespace

class TestStateContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void computesLazilyAndKeepsValuesWithoutWatchers()
    {
        Graph g;
        QCOMPARE(g.baseBuilds, 0); // nothing runs before first use
        QCOMPARE(test::await(g.dependent.future()), 11);
        QCOMPARE(g.baseBuilds, 1);
        // Nobody watches now; the values stay and nothing is recomputed.
        QTest::qWait(50);
        QCOMPARE(g.base.valueOrNull(), std::optional<int>(10));
        QCOMPARE(test::await(g.dependent.future()), 11);
        QCOMPARE(g.baseBuilds, 1);
        QCOMPARE(g.dependentBuilds, 1);
    }

    void everyWaiterGetsTheSameValue()
    {
        FutureProvider<std::shared_ptr<int>> shared{QStringLiteral("shared"), [](ProviderRef) -> QCoro::Task<std::shared_ptr<int>> {
            co_return std::make_shared<int>(7);
        }};
        auto first = test::await(shared.future());
        auto second = test::await(shared.future());
        QVERIFY(first && second);
        QCOMPARE(first, second);
        QCOMPARE(*shared.valueOrNull().value(), 7);
    }

    void invalidationDisposesAndRebuildsDependents()
    {
        Graph g;
        QCOMPARE(test::await(g.dependent.future()), 11);
        QVERIFY(g.ready.read());
        QSignalSpy readyChanges(&g.ready, &Provider::changed);

        g.base.invalidate();
        // Dispose hooks ran at once, dependent's before it was started anew.
        QCOMPARE(g.log.mid(1), QStringList({"dispose base 1", "dispose dependent 1"}));
        QVERIFY(g.dependent.loading());
        QVERIFY(!g.ready.read());
        QCOMPARE(test::await(g.dependent.future()), 21);
        QCOMPARE(g.log.last(), QStringLiteral("start dependent 2"));
        QVERIFY(g.ready.read());
        QVERIFY(readyChanges.count() >= 2);
    }

    void errorsPropagateToWaitingProviders()
    {
        Graph g;
        g.failBase = true;
        QVERIFY_THROWS_EXCEPTION(Boom, test::await(g.dependent.future()));
        QVERIFY(g.base.hasError());
        QVERIFY(g.dependent.hasError());
        QCOMPARE(g.dependent.errorText(), QStringLiteral("store unreadable"));
        QCOMPARE(g.dependent.errorType(), QStringLiteral("Boom"));
        QVERIFY(!g.ready.read());

        // Nothing retries by itself; an invalidation does.
        g.failBase = false;
        g.base.invalidate();
        QCOMPARE(test::await(g.dependent.future()), 21);
    }

    void notifierStateIsReplacedNeverMutated()
    {
        Graph g;
        ListNotifier *n = g.list.notifier();
        QSignalSpy providerChanges(&g.list, &Provider::changed);
        QList<int> seen;
        listen(g.list, this, [&](const QList<int> &previous, const QList<int> &next) {
            seen = previous;
            QCOMPARE(next.size(), previous.size() + 1);
        });
        n->add(1);
        const QList<int> held = n->state();
        n->add(2);
        QCOMPARE(held, QList<int>({1}));
        QCOMPARE(n->state(), QList<int>({1, 2}));
        QCOMPARE(seen, QList<int>({1}));
        QCOMPARE(providerChanges.count(), 2);
        QCOMPARE(g.list.notifier(), n); // the same notifier for the container's life
    }

    void staleComputationsAreDropped()
    {
        Graph g;
        g.base.ensure();
        QTest::qWait(1); // started, not finished
        g.base.invalidate();
        QCOMPARE(test::await(g.base.future()), 20);
        QTest::qWait(20);
        QCOMPARE(g.base.valueOrNull(), std::optional<int>(20));
        QVERIFY(g.log.contains(QStringLiteral("dispose base 1")));
    }
};

QTEST_GUILESS_MAIN(TestStateContainer)
#include "test_state_container.moc"
