// The application's providers as the container wires them.
#include "state/app_state.h"
#include "test_support.h"
#include <QtTest>

using namespace lk;

class TestAppState : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
