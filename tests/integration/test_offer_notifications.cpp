// Offers and finished transfers become desktop notifications while the window is in the
// background. The notification service is one of the test's own on a private session bus:
// it records what it is asked and invokes actions as a user would.
#include "private_bus.h"
#include "test_support.h"
#include "l10n/locale_notifier.h"
#include "l10n/localization.h"
#include "ui/offer_notifications.h"
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace lk;

namespace {

// Checks that OfferNotifications turns incoming offers and completed transfers into desktop
// notifications while the window is inactive, and turns the chosen actions back into answers,
// window raises or folder openings. World builds a private session bus with two connections: one
// exports FakeNotificationServer under the standard notifications name, the other carries the
// application's DesktopNotifications. The fake records each Notify and CloseNotification call and
// emits ActionInvoked on request. Tests then compare the recorded summaries, bodies, actions and
// hints, and check the World counters for raises, attention requests and opened folders.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Q_CLASSINFO names the D-Bus interface under which the exported slots are published.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationServer(QDBusConnection bus) : _bus(bus) {}
    // Public so a test can shrink it before registering the service.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};

    struct Shown {
        uint id;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Shown> shown;
    // Ids passed to CloseNotification, in call order.
    QList<uint> closed;

    // Emits ActionInvoked with the given id and action key, as a user's choice would.
    void invoke(uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        _bus.send(signal);
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(icon)
        const uint id = replacesId ? replacesId : ++_lastId;
        shown.append({id, summary, body, actions, hints, timeout});
        return id;
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        // The close is recorded first, then announced to the client as NotificationClosed.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
        signal << id << 3u;
        _bus.send(signal);
    }

private:
    QDBusConnection _bus;
    uint _lastId = 0;
};

// A fixed id and address; only the display name varies, so names with markup can be tried.
LkDevice offerer(const QString &name)
{
    LkDevice device;
    device.id = QStringLiteral("peer-1");
    device.displayName = name;
    device.address = QStringLiteral("198.18.0.9");
    return device;
}

QList<FileEntry> twoFiles()
{
    // 1024 + 2048 = 3072 bytes, shown in bodies as "2 files · 3.0 KB".
    return {{QStringLiteral("f1"), QStringLiteral("a.txt"), 1024, {}, {}},
            {QStringLiteral("f2"), QStringLiteral("b.txt"), 2048, {}, {}}};
}

TransferSession received(const QString &id, const QString &peerName, FileTransferStatus status)
{
    TransferSession session;
    session.sessionId = id;
    session.peerName = peerName;
    session.files = twoFiles();
    session.status = status;
    return session;
}

// The application's side: real stores and catalogue, a window whose focus the test sets.
struct World {
    test::PrivateBus bus;
    // Declaration order matters here: bus, then serverBus, then the server that needs it.
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    FakeNotificationServer server{serverBus};
    test::TempPreferences prefs;
    LocaleNotifier locale{*prefs};
    // The locale list always yields English, so the English strings can be compared.
    Localization localization{&locale, [] { return QStringList{QStringLiteral("en")}; }};
    IncomingRequestsNotifier requests;
    TransfersNotifier transfers;
    // active is what the window callback reports; raised and attention count its other two
    // callbacks.
    bool active = false;
    int raised = 0, attention = 0;
    QStringList opened;
    std::unique_ptr<DesktopNotifications> desktop;
    std::unique_ptr<OfferNotifications> notifications;

    explicit World(bool withServer = true)
    {
        // Without a server nothing owns the service name, so the client has no notification
        // service to reach.
        if (withServer) {
            serverBus.registerObject(kPath, &server, QDBusConnection::ExportAllSlots);
            serverBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        }
        desktop = std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("app")),
                                                         QStringLiteral("invalid.larkspire.duzi"));
        notifications = std::make_unique<OfferNotifications>(
            *desktop, requests, transfers, localization,
            OfferNotifications::Window{[this] { return active; }, [this] { ++raised; }, [this] { ++attention; }},
            [this](const QString &folder) { opened << folder; });
        // The capabilities have been asked for before anything is shown.
        QTest::qWait(100);
    }
};

} // namespace

class TestOfferNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offerInTheBackgroundIsNotified()
    {
        World w;
        QVERIFY(!w.bus.address().isEmpty());
        // The name holds markup to show it is passed through as plain text.
        const IncomingRequestPtr offer = w.requests.enqueue(offerer(QStringLiteral("Anna <b>PC</b>")), twoFiles());
        QTRY_COMPARE(w.server.shown.size(), 1);
        const auto &n = w.server.shown.first();
        QVERIFY2(n.summary.contains(QStringLiteral("wants to send you files")), qPrintable(n.summary));
        QVERIFY(n.summary.contains(QStringLiteral("Anna <b>PC</b>"))); // the summary is never markup
        // Two files of 1024 and 2048 bytes give the file count and 3.0 KB.
        QCOMPARE(n.body, QStringLiteral("2 files · 3.0 KB"));
        // Action keys and labels alternate; "default" is the plain click.
        QCOMPARE(n.actions, (QStringList{"default", "Larkspire Duzi", "accept", "Accept", "decline", "Decline"}));
        QCOMPARE(n.timeout, 0); // stays until answered
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("invalid.larkspire.duzi"));
        // The inactive window is asked for attention once, alongside the notification.
        QCOMPARE(w.attention, 1);

        // Accept on the notification: the offer is answered, the notification goes.
        w.server.invoke(n.id, QStringLiteral("accept"));
        // The action crosses the bus, so the answer is waited for.
        QTRY_VERIFY(offer->isAnswered());
        QCOMPARE(*offer->completer()->value(), PrepareDecision::accept);
        QTRY_COMPARE(w.server.closed, QList<uint>{n.id});
    }

    void answerOrWithdrawalElsewhereClosesIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("declined in the window") << "window";
        QTest::newRow("withdrawn by the sender") << "withdrawn";
        QTest::newRow("declined on the notification") << "decline";
    }
    // Each way ends with the offer rejected and its notification closed, with the window never
    // raised.
    void answerOrWithdrawalElsewhereClosesIt()
    {
        QFETCH(QString, how);
        World w;
        const IncomingRequestPtr offer = w.requests.enqueue(offerer(QStringLiteral("Anna")), twoFiles());
        QTRY_COMPARE(w.server.shown.size(), 1);
        const uint id = w.server.shown.first().id;
        if (how == QLatin1String("window"))
            w.requests.resolve(offer, PrepareDecision::reject);
        else if (how == QLatin1String("withdrawn"))
            w.requests.withdraw(offer);
        else
            w.server.invoke(id, QStringLiteral("decline"));
        QTRY_COMPARE(w.server.closed, QList<uint>{id});
        QVERIFY(offer->isAnswered());
        QCOMPARE(*offer->completer()->value(), PrepareDecision::reject);
        QCOMPARE(w.raised, 0);
    }

    void clickingTheNotificationRaisesTheWindow()
    {
        World w;
        const IncomingRequestPtr offer = w.requests.enqueue(offerer(QStringLiteral("Anna")), twoFiles());
        QTRY_COMPARE(w.server.shown.size(), 1);
        w.server.invoke(w.server.shown.first().id, QStringLiteral("default"));
        QTRY_COMPARE(w.raised, 1);
        // Clicking only raises the window; the offer stays open.
        QVERIFY(!offer->isAnswered()); // the prompt in the window answers it
    }

    void activeWindowGetsNoNotification()
    {
        World w;
        w.active = true;
        w.requests.enqueue(offerer(QStringLiteral("Anna")), twoFiles());
        // A fixed wait, since nothing should arrive to wait for.
        QTest::qWait(200);
        QCOMPARE(w.server.shown.size(), 0);
        // An active window gets no attention request either.
        QCOMPARE(w.attention, 0);
    }

    void withoutActionsOnlyTheClickRemains()
    {
        World w(false);
        // The service is registered only now, with no "actions" capability.
        w.server.capabilities = {QStringLiteral("body")};
        w.serverBus.registerObject(kPath, &w.server, QDBusConnection::ExportAllSlots);
        w.serverBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        // A client that asked before the server came knows nothing of actions either.
        w.requests.enqueue(offerer(QStringLiteral("Anna <i>")), twoFiles());
        QTRY_COMPARE(w.server.shown.size(), 1);
        // Only the click pair remains, with no accept or decline.
        QCOMPARE(w.server.shown.first().actions, (QStringList{"default", "Larkspire Duzi"}));
    }

    void completedTransferOffersTheFolder()
    {
        World w;
        // The peer name holds & and <, which must reach the summary unescaped.
        TransferSession session = received(QStringLiteral("s1"), QStringLiteral("Anna & <Bob>"), TransferStatus::inProgress);
        // First seen as in progress; the change to completed is what notifies.
        w.transfers.upsert(session);
        session.status = TransferStatus::completed;
        session.savedPaths = {{QStringLiteral("f1"), QStringLiteral("/home/u/Downloads/Larkspire Duzi/a.txt")},
                              {QStringLiteral("f2"), QStringLiteral("/home/u/Downloads/Larkspire Duzi/b.txt")}};
        w.transfers.upsert(session);
        QTRY_COMPARE(w.server.shown.size(), 1);
        const auto n = w.server.shown.first();
        QVERIFY2(n.summary.contains(QStringLiteral("Anna & <Bob>")), qPrintable(n.summary));
        // Same two files, same body as for an offer.
        QCOMPARE(n.body, QStringLiteral("2 files · 3.0 KB"));
        QCOMPARE(n.actions, (QStringList{"default", "Larkspire Duzi", "open-folder", "Open folder"}));
        QCOMPARE(n.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));
        // A later change to the same record (progress, say) notifies nothing more.
        w.transfers.upsert(session);
        QTest::qWait(100);
        QCOMPARE(w.server.shown.size(), 1);

        w.server.invoke(n.id, QStringLiteral("open-folder"));
        // The folder opened is the one holding the saved files.
        QTRY_COMPARE(w.opened, QStringList{QStringLiteral("/home/u/Downloads/Larkspire Duzi")});
    }

    void failedOrForegroundTransfersAreNotNotified()
    {
        World w;
        // A failed transfer is not notified.
        w.transfers.upsert(received(QStringLiteral("s1"), QStringLiteral("Anna"), TransferStatus::failed));
        TransferSession session = received(QStringLiteral("s2"), QStringLiteral("Anna"), TransferStatus::completed);
        // The window is active before the completed record arrives, so it too is not notified.
        w.active = true;
        session.savedPaths = {{QStringLiteral("f1"), QStringLiteral("/tmp/a.txt")}};
        w.transfers.upsert(session);
        QTest::qWait(200);
        QCOMPARE(w.server.shown.size(), 0);
    }

    void noServiceChangesNothing()
    {
        World w(false);
        const IncomingRequestPtr offer = w.requests.enqueue(offerer(QStringLiteral("Anna")), twoFiles());
        QTest::qWait(200);
        // With no service the offer stays open until the window answers it.
        QVERIFY(!offer->isAnswered());
        QCOMPARE(w.attention, 1); // the window still asks for attention
        w.requests.resolve(offer, PrepareDecision::accept);
        // Resolving in the window removes the offer from the pending list.
        QCOMPARE(w.requests.state().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOfferNotifications)
#include "test_offer_notifications.moc"
