// The application's providers as the container wires them.
#include "state/app_state.h"
#include "mdns_test_link.h"
#include "test_support.h"
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

namespace {
// A state on the in-process discovery link, serving on loopback.
struct Device {
    test::TempPreferences prefs;
    QTemporaryDir downloads;
    std::unique_ptr<AppState> state;
    Device(test::MdnsTestLink &link, const QString &address, const QString &name)
    {
        prefs->setString(Identity::kDisplayNameKey, name);
        AppState::Options o{prefs.get()};
        o.server.bindAddress = QHostAddress::LocalHost;
        o.server.preferredPort = 0;
        o.server.downloadsDir = downloads.path();
        o.dnsSd = link.options(address);
        state = std::make_unique<AppState>(o);
    }
};

QStringList names(const QVariant &devices)
{
    QStringList out;
    for (const QVariant &v : devices.toList())
        out << v.value<LkDevice>().displayName;
    return out;
}
} // namespace

class TestAppState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverStartsThenAnnouncesAndPeersListEachOther()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        Device b(link, QStringLiteral("10.0.0.2"), QStringLiteral("Beta"));
        QVERIFY(!a.state->readyProvider.read());
        auto server = test::await(a.state->serverProvider.future());
        QVERIFY(server->port() > 0);
        QVERIFY(a.state->readyProvider.read());
        QCOMPARE(a.state->dnsSd().activeBroadcasts().size(), 1);

        b.state->devicesProvider.ensure();
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha"}), 8000);
        const LkDevice alpha = b.state->devicesProvider.valueOrNull()->first();
        QCOMPARE(alpha.port, server->port());

        // A rename rebuilds identity and server; the peer sees the new name.
        auto identity = test::await(a.state->identityProvider.future());
        test::await(identity->setDisplayName(QStringLiteral("Alpha 2")));
        a.state->identityProvider.invalidate();
        a.state->serverProvider.invalidate();
        QVERIFY(!a.state->readyProvider.read());
        QCOMPARE(server->port(), 0); // the old server stops at once
        auto rebuilt = test::await(a.state->serverProvider.future());
        QVERIFY(rebuilt != server);
        QVERIFY(a.state->readyProvider.read());
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha 2"}), 8000);
    }

    void aFailedIdentityFailsServerAndDiscovery()
    {
        auto prefs = SettingsPreferences::atFile(QStringLiteral("/dev/null/prefs.ini"));
        test::MdnsTestLink link;
        AppState::Options o{prefs.get()};
        o.dnsSd = link.options(QStringLiteral("10.0.0.3"));
        AppState state(o);
        QVERIFY_THROWS_EXCEPTION(Error, test::await(state.serverProvider.future()));
        state.devicesProvider.ensure();
        QTRY_VERIFY(state.devicesProvider.hasError());
        QCOMPARE(state.devicesProvider.errorText(), state.identityProvider.errorText());
        QVERIFY(!state.readyProvider.read());
        QVERIFY(!state.dnsSd().isOpen());
    }

    void sendClientWaitsForTheIdentity()
    {
        test::TempPreferences prefs;
        AppState state({prefs.get()});
        QVERIFY_THROWS_EXCEPTION(StateError, state.sendClientProvider.read());
        QCOMPARE(state.sendClientProvider.errorText(), QStringLiteral("SendClient requested before identity loaded"));

        auto identity = test::await(state.identityProvider.future());
        QTRY_VERIFY(state.sendClientProvider.hasValue());
        auto client = state.sendClientProvider.read();
        QVERIFY(client);

        // A new identity value gives a new client.
        state.identityProvider.invalidate();
        QVERIFY(state.sendClientProvider.hasError());
        auto again = test::await(state.identityProvider.future());
        QCOMPARE(again->id(), identity->id());
        QTRY_VERIFY(state.sendClientProvider.hasValue());
        QVERIFY(state.sendClientProvider.read() != client);
    }

    void localeAndCatalogueFollowTheStoredChoice()
    {
        test::TempPreferences prefs;
        prefs->setString(QStringLiteral("lk.locale"), QStringLiteral("zh"));
        AppState state({prefs.get(), nullptr, [] { return QStringList{QStringLiteral("fr-FR")}; }});
        Localization *l = state.localization();
        QTRY_COMPARE(l->language(), QStringLiteral("zh"));
        test::await(state.localeProvider.notifier()->setLocale(std::nullopt));
        QTRY_COMPARE(l->language(), QStringLiteral("en"));
        QVERIFY(!prefs->getString(QStringLiteral("lk.locale")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
