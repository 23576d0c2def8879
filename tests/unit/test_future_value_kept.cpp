// A future provider keeps its value for every reader, however many have awaited it.
#include "state/provider.h"
#include "test_support.h"
#include <QtTest>
#include <memory>

using namespace lk;

class TestFutureValueKept : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void awaitingTheFutureLeavesTheValueInPlace()
    {
        FutureProvider<std::shared_ptr<int>> provider(QStringLiteral("p"), [](ProviderRef) -> QCoro::Task<std::shared_ptr<int>> {
            co_return std::make_shared<int>(7);
        });
        const auto first = test::await(provider.future());
        const auto second = test::await(provider.future());
        QVERIFY(first && second);
        QCOMPARE(first, second);
        QVERIFY(provider.valueOrNull().has_value());
        QCOMPARE(*provider.valueOrNull(), first);
    }
};

QTEST_GUILESS_MAIN(TestFutureValueKept)
#include "test_future_value_kept.moc"
