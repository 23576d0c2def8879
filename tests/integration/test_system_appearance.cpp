// The light or dark preference comes from the desktop portal's Settings on a private
// session bus, where the test runs a portal of its own: the first reading in each form a
// portal may give it, changes while running, and no portal at all.
#include "private_bus.h"
#include "test_support.h"
#include "ui/system_appearance.h"
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace lk;

namespace {

// The object path and interface name are shared by the exported object and by the SettingChanged
// signals that change() builds; the Q_CLASSINFO below repeats the interface name as text, so
// renaming one means renaming both.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A portal Settings object of the test's own: Read answers from colorScheme and counts each call,
// and change() broadcasts SettingChanged over the same connection the object is exported on.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The connection is kept so that both the signals and the error replies from Read go out on
    // it.
    explicit FakeSettings(QDBusConnection bus) : _bus(bus) {}
    // Tests assign it before constructing SystemAppearance, because the reading made at start is
    // what firstReading checks.
    QVariant colorScheme; // what Read answers; invalid: an error
    // Counts every Read, including those answered with an error, so a test can wait for exactly
    // one reading before judging the result.
    int reads = 0;

    // The value goes out wrapped in QDBusVariant so the third signal argument is a D-Bus variant,
    // matching the portal's group, key, value signal.
    void change(const QString &group, const QString &key, const QVariant &value)
    {
        // A signal with no destination, sent from kPath on kInterface, which is how
        // SystemAppearance must be listening for it.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        _bus.send(signal);
    }

public Q_SLOTS:
    // QtDBus treats a trailing QDBusMessage parameter as the incoming call rather than as a D-Bus
    // argument, so the method is exported as Read with two strings.
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message)
    {
        ++reads;
        // Any other group or key, and an invalid colorScheme, get the NotFound error; this is how
        // the "setting missing" row is produced.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")
            || !colorScheme.isValid()) {
            // Marking the reply delayed stops QtDBus from sending the return value, so the caller
            // sees only the error sent next and the empty return is dropped.
            message.setDelayedReply(true);
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("no such setting")));
            return {};
        }
        // For the "wrapped dark" row colorScheme already holds a QDBusVariant, so the reply
        // carries a variant inside a variant.
        return QDBusVariant(colorScheme);
    }

private:
    QDBusConnection _bus;
};

// Member order matters: the bus starts first, service connects to it, settings is built on that
// connection, and only then does the constructor export the object and claim the well-known name.
struct Portal {
    test::PrivateBus bus;
    QDBusConnection service = bus.connect(QStringLiteral("portal"));
    FakeSettings settings{service};
    Portal()
    {
        // ExportAllSlots exports Read, the one public slot; change() is an ordinary method and
        // stays local.
        service.registerObject(kPath, &settings, QDBusConnection::ExportAllSlots);
        // Claiming this name is what lets calls addressed to the portal reach this connection.
        service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
};

} // namespace

class TestSystemAppearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // answer is what Read returns; known and dark are what SystemAppearance should report
    // afterwards, with dark false whenever nothing is known.
    void firstReading_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << QVariant(1u) << true << true;
        QTest::newRow("prefers light") << QVariant(2u) << true << false;
        QTest::newRow("no preference: light") << QVariant(0u) << true << false;
        // Older portals answer with the value wrapped in one more variant.
        QTest::newRow("wrapped dark") << QVariant::fromValue(QDBusVariant(1u)) << true << true;
        // Text is not accepted as a scheme, so the reading is ignored and known stays false.
        QTest::newRow("not a number: Qt's choice stays") << QVariant(QStringLiteral("dark")) << false << false;
        QTest::newRow("setting missing: Qt's choice stays") << QVariant() << false << false;
    }
    // Waits until exactly one Read has arrived; rows that become known can be awaited, the others
    // have no change to wait for, so a fixed pause follows.
    void firstReading()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, known);
        QFETCH(bool, dark);
        Portal portal;
        QVERIFY(!portal.bus.address().isEmpty());
        portal.settings.colorScheme = answer;
        SystemAppearance appearance(portal.bus.connect(QStringLiteral("app")));
        QTRY_COMPARE(portal.settings.reads, 1);
        if (known)
            QTRY_VERIFY(appearance.known());
        else
            QTest::qWait(200); // the answer has had its chance
        QCOMPARE(appearance.known(), known);
        QCOMPARE(appearance.dark(), dark);
    }

    // Starts from light (2) and then sends four signals, only two of which are color-scheme under
    // org.freedesktop.appearance.
    void followsChangesWhileRunning()
    {
        Portal portal;
        portal.settings.colorScheme = 2u;
        SystemAppearance appearance(portal.bus.connect(QStringLiteral("app")));
        QTRY_VERIFY(appearance.known());
        QSignalSpy changes(&appearance, &SystemAppearance::changed);

        portal.settings.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QTRY_VERIFY(appearance.dark());
        // Other settings change nothing.
        portal.settings.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2u);
        // The same key under another group is not the appearance setting, so group and key must
        // both match.
        portal.settings.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2u);
        portal.settings.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        QTRY_VERIFY(!appearance.dark());
        // changed is expected once per flip: light to dark, then back to light.
        QCOMPARE(changes.size(), 2);
    }

    // One connection reaches a bus where nobody owns the portal name, the other was never
    // connected; neither may become known.
    void withoutAPortalNothingIsKnown()
    {
        test::PrivateBus bus;
        SystemAppearance appearance(bus.connect(QStringLiteral("app")));
        SystemAppearance noBus{QDBusConnection(QStringLiteral("never connected"))};
        QTest::qWait(300);
        QVERIFY(!appearance.known());
        QVERIFY(!noBus.known());
    }
};

// Runs with a core application only; the event loop is still needed for D-Bus replies and QTRY
// waits.
QTEST_GUILESS_MAIN(TestSystemAppearance)
#include "test_system_appearance.moc"
