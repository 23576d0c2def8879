// Running on with the window closed, behind a tray icon, and starting at login. The tray
// host is one of the test's own on a private session bus: a StatusNotifierWatcher that
// records the item that registers, which the test then calls as a panel would (activate
// it, or click its menu's entries through the menu's D-Bus interface). The application
// is the real executable on an X server, in a network namespace so that its discovery
// multicasts nowhere real.
#include "http_test_client.h"
#include "netns.h"
#include "private_bus.h"
#include "receive_harness.h"
#include "running_app.h"
#include "test_support.h"
#include "core/preferences.h"
#include "core/protocol.h"
#include "ui/background_mode.h"
#include "ui/login_autostart.h"
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <xcb/xcb.h>

using namespace lk;
using namespace lk::test;

namespace {

// Object path at which FakeWatcher is exported on the host bus, both in Desktop and in
// choiceIsKeptAndFollowsTheTray.
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Interface named in the Properties Get of the item's "Menu" and in every Activate call made on
// the registered item.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Interface of the menu object, used for its GetLayout and Event calls in clickMenu.
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Answers the watcher calls a panel would answer, so the application finds a tray host; the one
// thing it keeps is the list of items that register, which the tests poll and then call.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Service names in the order RegisterStatusNotifierItem was called; nothing is removed or
    // deduplicated, and the tests take entry 0 as the application's item.
    QStringList registered;
    // Always true, so a registering item is told a host is present.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }

public Q_SLOTS:
    // Appends the caller's service name as given; a second registration adds a second entry.
    void RegisterStatusNotifierItem(const QString &service) { registered << service; }
    // Host registrations are accepted and ignored.
    void RegisterStatusNotifierHost(const QString &) {}
};

// Records what the application shows as notifications.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One summary per Notify call, in arrival order; never cleared, since CloseNotification keeps
    // nothing.
    QStringList summaries;

public Q_SLOTS:
    // Advertises body and actions, so the application may send a body and action buttons.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    // The replaces id is ignored, so a replacing notification adds a new entry; the returned id is
    // the new count, starting at 1.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        summaries << summary;
        return uint(summaries.size());
    }
    // Closing changes nothing recorded.
    void CloseNotification(uint) {}
};

// One entry of a dbusmenu layout: (ia{sv}av).
struct MenuNode {
    // The entry's menu id, sent back as the first argument of an Event call.
    int id = 0;
    // The entry's properties; clickMenu matches on the "label" key.
    QVariantMap properties;
    // Entries below this one, decoded in the order the layout lists them.
    QList<MenuNode> children;
};

// Decodes one (ia{sv}av) node and recurses into its children; each child arrives as a variant
// wrapping another QDBusArgument of the same shape, so recursion depth equals the depth of the
// layout returned.
MenuNode readNode(const QDBusArgument &argument)
{
    MenuNode node;
    // The begin and end calls must pair in this order, structure around array, or the argument's
    // read position goes wrong.
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Unwraps the child's variant to reach its own structure before recursing.
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The application's side of the test: a private bus, a tray host on it if wanted, the
// preferences the application will read.
struct Desktop {
    // Declared before hostBus on purpose: members initialise in declaration order, and hostBus is
    // connected to this bus in its initialiser.
    PrivateBus bus;
    // The host's own connection on the private bus, under which both helper objects and their
    // well-known names are registered.
    QDBusConnection hostBus = bus.connect(QStringLiteral("host"));
    FakeWatcher watcher;
    FakeNotifications notifications;

    // Notifications are always served, so an offer arriving while hidden lands in summaries; the
    // watcher service is claimed only with a tray, so without one the application finds no
    // watcher.
    explicit Desktop(bool withTray)
    {
        hostBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                               QDBusConnection::ExportAllSlots);
        hostBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        if (withTray) {
            // Properties are exported too here, so the application can read
            // IsStatusNotifierHostRegistered and the others from the watcher.
            hostBus.registerObject(kWatcherPath, &watcher, QDBusConnection::ExportAllSlots |
                                                               QDBusConnection::ExportAllProperties);
            hostBus.registerService(BackgroundMode::kWatcherService);
        }
    }

    // Environment handed to RunningApp by AppOnDesktop::start; it holds just the private bus's
    // address as the session bus.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        return env;
    }

    // Blocking call with a 5 s timeout; on failure or timeout the returned message is an error, so
    // callers compare its type with ReplyMessage.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return hostBus.call(message, QDBus::Block, 5000);
    }

    // Clicks the registered item's menu entry labelled `label`.
    bool clickMenu(const QString &label)
    {
        // Empty when nothing has registered yet; the Get call then fails and clickMenu returns
        // false.
        const QString item = watcher.registered.value(0);
        const QDBusMessage menuPath =
            call(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {kItemInterface, QStringLiteral("Menu")});
        if (menuPath.type() != QDBusMessage::ReplyMessage)
            return false;
        // The reply's single argument is a variant wrapping an object path, unwrapped twice to get
        // the menu's path.
        const QString path = menuPath.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        // Arguments: parent id 0 (the root), depth -1 (every level), and an empty property list
        // (all properties); the reply is (revision, layout), hence the check for two arguments.
        const QDBusMessage layout = call(item, path, kMenuInterface, QStringLiteral("GetLayout"),
                                         {0, -1, QStringList()});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
            return false;
        const MenuNode root = readNode(layout.arguments().at(1).value<QDBusArgument>());
        // Only the root's direct children are searched, and the first whose label matches is
        // clicked; entries in submenus are never found.
        for (const MenuNode &entry : root.children) {
            if (entry.properties.value(QStringLiteral("label")).toString() != label)
                continue;
            // Event takes the entry id, the event name, a variant of data and an unsigned
            // timestamp; 0u keeps the last one unsigned.
            const QDBusMessage clicked =
                call(item, path, kMenuInterface, QStringLiteral("Event"),
                     {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
            return clicked.type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }
};

// Writes the preference under the application's own home, creating .config/Larkspire first; the
// file name matches the one the application reads.
void writeKeepRunning(RunningApp &app, bool on)
{
    const QString dir = app.home.filePath(QStringLiteral(".config/Larkspire"));
    QDir().mkpath(dir);
    SettingsPreferences::atFile(dir + QStringLiteral("/Larkspire Duzi.conf"))->setBool(BackgroundMode::kEnabledKey, on);
}

// True when xdotool's search succeeds, that is when a visible window of the process exists;
// without --sync it returns at once instead of waiting for one.
bool windowShown(const RunningApp &app)
{
    return app.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(app.pid)});
}

// Closes the window as a window manager's close button does: WM_DELETE_WINDOW.
bool closeWindow(const RunningApp &app)
{
    // With --sync the search waits until a visible window of the process appears; each output line
    // is one window id.
    QByteArray found;
    if (!app.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(app.pid)},
                     &found))
        return false;
    QList<xcb_window_t> windows;
    for (const QByteArray &line : found.split('\n'))
        if (!line.trimmed().isEmpty())
            windows << line.trimmed().toUInt();
    // Copies the application's X authority into this process's environment, so xcb_connect can
    // authenticate to its display; the change stays for the rest of the test run.
    qputenv("XAUTHORITY", app.environmentVariable("XAUTHORITY"));
    xcb_connection_t *x = xcb_connect(app.environmentVariable("DISPLAY").constData(), nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    // Interns an atom, creating it if absent; the reply is malloc'd by xcb and freed here; NONE on
    // a failed request.
    auto atom = [x](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), deleteWindow = atom("WM_DELETE_WINDOW");
    for (const xcb_window_t window : windows) {
        // A client message of type WM_PROTOCOLS whose first word is WM_DELETE_WINDOW and second a
        // timestamp, the form a window manager's close uses.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the window itself without propagation; an empty event mask delivers it to the
        // client that created the window.
        xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    }
    // Flushes before disconnecting so the queued events actually leave.
    xcb_flush(x);
    xcb_disconnect(x);
    return true;
}

// Closes the window until `done` holds: a close that reaches a window still setting up
// is lost, as it would be for a window manager.
bool closeUntil(const RunningApp &app, const std::function<bool()> &done)
{
    // At most five closes, each followed by up to 3 s of polling every 100 ms, so about 15 s in
    // all before giving up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // When no window can be found or the display cannot be reached, closing is over one way or
        // another; the answer rests on done alone.
        if (!closeWindow(app))
            return done();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            if (done())
                return true;
            QTest::qWait(100);
        }
    }
    // One last check after the fifth attempt's wait.
    return done();
}

// The application on a desktop with or without a tray, started in a namespace of its own
// with background running set as asked.
struct AppOnDesktop {
    // Members are built in this order and torn down in reverse: the application ends first, then
    // the namespace is left, and the private bus goes last, after everything using it.
    Desktop desktop;
    NetnsPair pair;
    std::optional<ScopedNetns> inside;
    std::optional<RunningApp> app;

    explicit AppOnDesktop(bool tray) : desktop(tray) {}
    // After LK_REQUIRE_NETNS(pair); false when it does not come to serve.
    bool start(bool keepRunning, const QStringList &arguments = {})
    {
        // Entered before the application is constructed so it starts inside pair.nsA; held as a
        // member, it stays entered for the whole test.
        inside.emplace(pair.nsA);
        if (!inside->ok())
            return false;
        app.emplace(builtApp(), desktop.environment(), arguments);
        // Written after the application object exists because the path comes from its home
        // directory.
        writeKeepRunning(*app, keepRunning);
        return app->waitUntilServing();
    }
};

// One request with a 2 s limit against the loopback port inside the namespace; true only for
// exactly one reply with status 200.
bool answersInfo()
{
    const QString info = QStringLiteral("http://127.0.0.1:%1%2").arg(kDefaultPort).arg(kInfoPath);
    const CurlResult result = curl({QStringLiteral("--max-time"), QStringLiteral("2"), info});
    return result.replies.size() == 1 && result.reply().status == 200;
}

} // namespace

// Every case but the last three runs the real application through AppOnDesktop; those three drive
// BackgroundMode and LoginAutostart directly on a private bus and temporary preferences.
class TestBackgroundMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Skips the whole suite if any tool is missing, although desktop-file-validate is used only by
    // startAtLoginWritesAndRemovesTheEntry.
    void initTestCase()
    {
        for (const QString &tool : {QStringLiteral("xvfb-run"), QStringLiteral("xdotool"), QStringLiteral("dbus-daemon"),
                                    QStringLiteral("desktop-file-validate")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/setup-deps installs it)")));
    }

    void closedWindowKeepsServingBehindTheTray()
    {
        AppOnDesktop run(true);
        // An empty address means the private bus daemon did not come up.
        QVERIFY(!run.desktop.bus.address().isEmpty());
        LK_REQUIRE_NETNS(run.pair);
        QVERIFY2(run.start(true), "the application did not start serving");
        Desktop &desktop = run.desktop;
        RunningApp &app = *run.app;
        // Waits for the item to register before closing: without a tray, closing quits instead
        // (see closingQuits).
        QTRY_COMPARE_WITH_TIMEOUT(desktop.watcher.registered.size(), 1, 10'000);

        QVERIFY(closeUntil(app, [&] { return !windowShown(app); }));
        // Gives the application a moment after the window hides before checking that it still
        // serves.
        QTest::qWait(500);
        QVERIFY2(answersInfo(), "the server stopped with the window");
        // An offer now reaches the user as a notification.
        CurlRun offer({QStringLiteral("--max-time"), QStringLiteral("5"), QStringLiteral("-H"),
                       QStringLiteral("content-type: application/json"), QStringLiteral("--data-binary"),
                       QString::fromUtf8(ReceiveHarness::offerJson({fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"), 3)})),
                       QStringLiteral("http://127.0.0.1:%1%2").arg(kDefaultPort).arg(kPreparePath)});
        // The offer stays open while the notification is shown; curl's 5 s limit ends it if no
        // answer comes.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.notifications.summaries.size(), 1, 10'000);
        QVERIFY2(desktop.notifications.summaries.first().contains(QStringLiteral("wants to send you files")),
                 qPrintable(desktop.notifications.summaries.first()));
        // Waits for curl to end so the offer is settled before the window is brought back.
        offer.collect(10'000);

        // Clicking the icon brings the window back.
        const QDBusMessage activated = desktop.call(desktop.watcher.registered.first(), QStringLiteral("/StatusNotifierItem"),
                                                    kItemInterface, QStringLiteral("Activate"), {0, 0});
        // Activate takes x and y; 0, 0 is enough for a click on the icon.
        QCOMPARE(activated.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(app), 10'000);

        // Hidden again, then "Show" from the menu.
        QVERIFY(closeUntil(app, [&] { return !windowShown(app); }));
        QVERIFY(desktop.clickMenu(QStringLiteral("Show")));
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(app), 10'000);

        // "Quit" ends it in order.
        QVERIFY(desktop.clickMenu(QStringLiteral("Quit")));
        QVERIFY(app.waitForExit(15'000));
        QCOMPARE(app.exitCode(), 0);
    }

    // The window is hidden first so termination meets the application while it runs behind the
    // tray.
    void logoutEndsItWhileHidden()
    {
        AppOnDesktop run(true);
        LK_REQUIRE_NETNS(run.pair);
        QVERIFY2(run.start(true), "the application did not start serving");
        Desktop &desktop = run.desktop;
        RunningApp &app = *run.app;
        QTRY_COMPARE_WITH_TIMEOUT(desktop.watcher.registered.size(), 1, 10'000);
        QVERIFY(closeUntil(app, [&] { return !windowShown(app); }));
        // Quitting closes the windows on its way out; that close is not the user's.
        app.terminate();
        QVERIFY(app.waitForExit(15'000));
        QCOMPARE(app.exitCode(), 0);
    }

    // As the login entry starts it: with background running on, only the tray icon comes
    // up, and the icon opens the window; with it off, or with no tray within a few
    // seconds, the window shows.
    void startsHiddenFromTheLoginEntry_data()
    {
        // Three of the four combinations: setting off with no tray is not run here.
        QTest::addColumn<bool>("keepRunning");
        QTest::addColumn<bool>("tray");
        QTest::newRow("setting on") << true << true;
        QTest::newRow("setting off") << false << true;
        QTest::newRow("setting on, no tray") << true << false;
    }
    void startsHiddenFromTheLoginEntry()
    {
        QFETCH(bool, keepRunning);
        QFETCH(bool, tray);
        AppOnDesktop run(tray);
        LK_REQUIRE_NETNS(run.pair);
        QVERIFY2(run.start(keepRunning, {QStringLiteral("--background")}), "the application did not start serving");
        Desktop &desktop = run.desktop;
        RunningApp &app = *run.app;
        // Only with both the setting on and a tray must the window stay hidden; in the other rows
        // it is expected to show by itself.
        if (keepRunning && tray) {
            QTRY_COMPARE_WITH_TIMEOUT(desktop.watcher.registered.size(), 1, 10'000);
            // Fifteen checks 500 ms apart, about 7.5 s with no visible window.
            for (int i = 0; i < 15; ++i) { // past the wait for a late tray
                QVERIFY2(!windowShown(app), "a window came up at login");
                QTest::qWait(500);
            }
            QVERIFY(answersInfo());
            const QDBusMessage activated = desktop.call(desktop.watcher.registered.first(), QStringLiteral("/StatusNotifierItem"),
                                                        kItemInterface, QStringLiteral("Activate"), {0, 0});
            QCOMPARE(activated.type(), QDBusMessage::ReplyMessage);
        }
        // In the hidden row the window comes from the Activate just made; otherwise it has to
        // appear without help.
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(app), 15'000);
        app.terminate();
        QVERIFY(app.waitForExit(15'000));
        QCOMPARE(app.exitCode(), 0);
    }

    void closingQuits_data()
    {
        QTest::addColumn<bool>("keepRunning");
        QTest::addColumn<bool>("tray");
        // With the setting off, closing quits even though a tray is there.
        QTest::newRow("setting off") << false << true;
        // Nothing could bring a hidden window back: closing quits as before.
        QTest::newRow("setting on, no tray on this desktop") << true << false;
    }
    void closingQuits()
    {
        QFETCH(bool, keepRunning);
        QFETCH(bool, tray);
        AppOnDesktop run(tray);
        LK_REQUIRE_NETNS(run.pair);
        QVERIFY2(run.start(keepRunning), "the application did not start serving");
        Desktop &desktop = run.desktop;
        RunningApp &app = *run.app;
        // done waits up to 100 ms for the exit on each poll, so closeUntil stops as soon as the
        // process ends.
        QVERIFY(closeUntil(app, [&] { return app.waitForExit(100); }));
        QVERIFY(app.waitForExit(15'000));
        QCOMPARE(app.exitCode(), 0);
        // Closing quit before any item registered: either the setting was off or no watcher
        // service existed.
        QVERIFY(desktop.watcher.registered.isEmpty());
    }

    void choiceIsKeptAndFollowsTheTray()
    {
        PrivateBus bus;
        TempPreferences prefs;
        QTemporaryDir config;
        // No application runs here; the autostart entry uses an id in the invalid namespace and
        // /usr/bin/true, written under a temporary config folder.
        BackgroundMode mode(*prefs, bus.connect(QStringLiteral("app")),
                            LoginAutostart(QStringLiteral("invalid.larkspire.duzi"), QStringLiteral("/usr/bin/true"), config.path()));
        QVERIFY(!mode.enabled());
        QVERIFY(!mode.trayAvailable());
        mode.setEnabled(true);
        QCOMPARE(prefs->getBool(BackgroundMode::kEnabledKey), std::optional<bool>(true));
        // Enabled alone is not enough: keepsRunning also needs a tray, and none is on this bus
        // yet.
        QVERIFY(!mode.keepsRunning());

        // A panel starts, then goes: the window must come back with it.
        QSignalSpy lost(&mode, &BackgroundMode::trayLost);
        QDBusConnection host = bus.connect(QStringLiteral("host"));
        FakeWatcher watcher;
        // Only slots are exported here, unlike Desktop, which exports properties too.
        host.registerObject(kWatcherPath, &watcher, QDBusConnection::ExportAllSlots);
        host.registerService(BackgroundMode::kWatcherService);
        // The watcher's appearance is noticed asynchronously, hence the polling.
        QTRY_VERIFY(mode.keepsRunning());
        // Releasing the name is what a panel exiting looks like on the bus; trayLost should fire
        // exactly once.
        host.unregisterService(BackgroundMode::kWatcherService);
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!mode.keepsRunning());
        QVERIFY(mode.enabled()); // the choice stays for the next desktop that has a tray

        // A second instance on the same preferences reads the stored choice back.
        BackgroundMode again(*prefs, bus.connect(QStringLiteral("again")),
                             LoginAutostart(QStringLiteral("invalid.larkspire.duzi"), QStringLiteral("/usr/bin/true"), config.path()));
        QVERIFY(again.enabled());
    }

    void startAtLoginWritesAndRemovesTheEntry_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        // Each row gives the executable and the Exec line expected in the entry for it.
        QTest::newRow("plain") << "/opt/duzi/bin/larkspire-duzi" << "/opt/duzi/bin/larkspire-duzi --background";
        // Quoted, with the quoting's own escapes doubled by the string value's.
        QTest::newRow("spaces and reserved characters")
            << "/home/a b/100% $HOME/larkspire-duzi" << "\"/home/a b/100%% \\\\$HOME/larkspire-duzi\" --background";
    }
    void startAtLoginWritesAndRemovesTheEntry()
    {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        PrivateBus bus;
        TempPreferences prefs;
        QTemporaryDir config;
        const LoginAutostart autostart(QStringLiteral("invalid.larkspire.duzi"), executable, config.path());
        BackgroundMode mode(*prefs, bus.connect(QStringLiteral("app")), autostart);
        // The entry lives at autostart/<id>.desktop under the given config folder.
        const QString entry = config.filePath(QStringLiteral("autostart/invalid.larkspire.duzi.desktop"));
        QCOMPARE(autostart.entryPath(), entry);
        QVERIFY(!mode.startsAtLogin());

        QSignalSpy changed(&mode, &BackgroundMode::startsAtLoginChanged);
        mode.setStartsAtLogin(true);
        // One change emits exactly one startsAtLoginChanged.
        QCOMPARE(changed.size(), 1);
        QVERIFY(mode.startsAtLogin());
        QVERIFY(!mode.startAtLoginFailed());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Whole lines are compared, so the Exec line must match exactly.
        QVERIFY(lines.contains("Exec=" + exec.toUtf8()));
        QVERIFY(lines.contains("Type=Application"));
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished(10'000));
        // Any output from the validator, warnings included, fails the case, not just a nonzero
        // exit.
        QVERIFY2(validate.exitCode() == 0 && validate.readAllStandardOutput().isEmpty(),
                 validate.readAllStandardOutput().constData());

        mode.setStartsAtLogin(false);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!mode.startsAtLogin());
        // Removed by hand: the switch says so.
        mode.setStartsAtLogin(true);
        // The switch follows the file on disk: once it is deleted outside the application,
        // startsAtLogin reports false.
        QVERIFY(QFile::remove(entry));
        QVERIFY(!mode.startsAtLogin());
    }

    void unwritableAutostartFolderIsReported()
    {
        PrivateBus bus;
        TempPreferences prefs;
        QTemporaryDir config;
        // A file where the autostart folder should be.
        QFile blocker(config.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BackgroundMode mode(*prefs, bus.connect(QStringLiteral("app")),
                            LoginAutostart(QStringLiteral("invalid.larkspire.duzi"), QStringLiteral("/usr/bin/true"), config.path()));
        mode.setStartsAtLogin(true);
        // The failure is flagged, and startsAtLogin stays false instead of claiming an entry that
        // was never written.
        QVERIFY(mode.startAtLoginFailed());
        QVERIFY(!mode.startsAtLogin());
    }
};

// A main without a GUI application object; the window tested is the application's, running in its
// own process.
QTEST_GUILESS_MAIN(TestBackgroundMode)
#include "test_background_mode.moc"
