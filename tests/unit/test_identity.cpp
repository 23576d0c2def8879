// Loading, creating and renaming this device's identity on a real preferences file.
#include "core/errors.h"
#include "core/identity.h"
#include "test_support.h"
#include <QHostInfo>
#include <QtTest>

using namespace lk;

class TestIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loads_data()
    {
        QTest::addColumn<QVariant>("storedId");   // invalid: absent
        QTest::addColumn<QVariant>("storedName"); // invalid: absent
        QTest::addColumn<bool>("newId");
        QTest::addColumn<QString>("name"); // "<host>": the host name
        QTest::newRow("first run") << QVariant() << QVariant() << true << "<host>";
        QTest::newRow("empty stored id") << QVariant(QString()) << QVariant() << true << "<host>";
        QTest::newRow("stored id and name") << QVariant("kept-id") << QVariant("Desk") << false << "Desk";
        QTest::newRow("empty stored name is used") << QVariant("kept-id") << QVariant(QString()) << false << "";
    }
    void loads()
    {
        QFETCH(QVariant, storedId);
        QFETCH(QVariant, storedName);
        QFETCH(bool, newId);
        QFETCH(QString, name);
        test::TempPreferences prefs;
        if (storedId.isValid())
            prefs->setString(Identity::kDeviceIdKey, storedId.toString());
        if (storedName.isValid())
            prefs->setString(Identity::kDisplayNameKey, storedName.toString());

        auto identity = test::await(Identity::load(*prefs));
        if (newId) {
            QCOMPARE(identity->id().size(), 36);
            QCOMPARE(prefs->getString(Identity::kDeviceIdKey), std::optional<QString>(identity->id()));
        } else {
            QCOMPARE(identity->id(), QStringLiteral("kept-id"));
        }
        const QString expected = name == QLatin1String("<host>") ? Identity::defaultName() : name;
        QCOMPARE(identity->displayName(), expected);
        QCOMPARE(prefs->getString(Identity::kDisplayNameKey).has_value(), storedName.isValid());
        QCOMPARE(identity->kind(), DeviceKind::desktop);
        QCOMPARE(identity->platform(), QStringLiteral("linux")); // this suite runs on Linux

        // A second load on the same store finds the same id.
        auto again = test::await(Identity::load(*prefs));
        QCOMPARE(again->id(), identity->id());
    }

    void defaultNameIsTheHostName()
    {
        const QString host = QHostInfo::localHostName();
        QCOMPARE(Identity::defaultName(), host.isEmpty() ? QStringLiteral("Windows PC") : host);
    }

    void renamePersistsAndKeepsTheId()
    {
        test::TempPreferences prefs;
        auto identity = test::await(Identity::load(*prefs));
        QSignalSpy spy(identity.get(), &Identity::displayNameChanged);
        test::await(identity->setDisplayName(QStringLiteral("  Living room  ")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(identity->displayName(), QStringLiteral("  Living room  ")); // no trimming here
        auto next = test::await(Identity::load(*prefs));
        QCOMPARE(next->displayName(), QStringLiteral("  Living room  "));
        QCOMPARE(next->id(), identity->id());
    }

    void aFailingStoreFailsTheLoad()
    {
        // A file cannot hold a folder, so the first write fails.
        auto prefs = SettingsPreferences::atFile(QStringLiteral("/dev/null/prefs.ini"));
        QVERIFY_THROWS_EXCEPTION(Error, test::await(Identity::load(*prefs)));
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "test_identity.moc"
