#include "core/identity.h"
#include "test_support.h"
#include <QtTest>

class TestSmoke : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loads()
    {
        lk::test::TempPreferences prefs;
        auto id = lk::test::await(lk::Identity::load(*prefs));
        QCOMPARE(id->id().size(), 36);
    }
};
QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
