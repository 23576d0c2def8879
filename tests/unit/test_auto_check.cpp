// The automatic update check's gates over a hand-moved clock, and the two notifiers that
// drive it, against the HTTPS test server on 127.0.0.1.
#include "manual_clock.h"
#include "https_server.h"
#include "test_support.h"
#include "update/auto_update_toggle_notifier.h"
#include "update/pending_update_notifier.h"
#include <QSignalSpy>
#include <QtTest>
#include <limits>
#include <memory>

using lk::AutoUpdateToggleNotifier;
using lk::PendingUpdateNotifier;
using lk::UpdateChecker;
using lk::test::HttpsServer;

namespace {

// Fixed instant in milliseconds that the manual clock is reset to before each test; every stamp
// the tests expect to be written is compared against it.
constexpr qint64 kNow = 1750000000000;
// One minute in milliseconds (60 000); the gate rows and clock advances are built from it.
constexpr qint64 kMinute = 60 * 1000;
// Lowest qint64, used for two things: the value stored() returns for an absent key, and the gates
// table's marker for "no automatic check recorded".
constexpr qint64 kNever = std::numeric_limits<qint64>::min();
// A manual check made a minute ago: it must not postpone the automatic one.
constexpr qint64 kManualCheck = kNow - kMinute;

// Default manifest body: release 1.5.0 build 13, which latest() is expected to report as
// "1.5.0+13". The checker's default running build is 12, so this counts as an update.
const QByteArray kRelease13 = QByteArrayLiteral("{\"latestVersion\":\"1.5.0\",\"latestBuildNumber\":13}");

qint64 stored(lk::Preferences &prefs, const QString &key)
{
    // An absent key becomes kNever, so a test can assert that a timestamp was never written by
    // comparing with kNever.
    return prefs.getInt(key).value_or(kNever);
}

} // namespace

// One HTTPS server serves the whole run; init() gives each test function, and each data row, fresh
// preferences and puts the clock back to kNow.
class TestAutoCheck : public QObject {
    Q_OBJECT

    HttpsServer _server;
    // Held through a pointer so init() can replace the temporary store before every test and every
    // gates row.
    std::unique_ptr<lk::test::TempPreferences> _prefs;
    // Time moves only when a test calls advance() or setNowMs(); the notifiers' first-check delays
    // run on this clock, not on wall time.
    lk::ManualClock _clock{kNow};

    // Builds a new checker over the current preferences and clock. With configured false the
    // manifest URL uses the placeholder domain, and the gates table expects no request at all in
    // that case. build is the running build compared with the manifest's 13.
    std::shared_ptr<UpdateChecker> _checker(bool configured = true, const QString &build = QStringLiteral("12"))
    {
        UpdateChecker::Options o;
        o.manifestUrl = configured ? _server.url(QStringLiteral("/manifest.json"))
                                   : QUrl(QStringLiteral("https://updates.") + lk::kUpdatePlaceholderDomain
                                          + QStringLiteral("/manifest.json"));
        o.currentVersion = QStringLiteral("1.5.0");
        o.currentBuild = build;
        // Lets the checker accept the test server's certificate.
        o.extraCaCertificates = _server.caCertificates();
        // The first * unwraps the unique_ptr and the second the TempPreferences, giving the
        // Preferences reference the checker reads and writes.
        return std::make_shared<UpdateChecker>(**_prefs, _clock, o);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started once for the run; if it fails, the server's error text is the failure message.
        QVERIFY2(_server.start(), qPrintable(_server.errorString()));
    }
    void init()
    {
        _prefs = std::make_unique<lk::test::TempPreferences>();
        _clock.setNowMs(kNow);
        // Routes and the recorded requests are cleared, and the default manifest is set again, so
        // a 500 or a delayed response from one test does not leak into the next.
        _server.clearRoutes();
        _server.clearRequests();
        _server.setBody(QStringLiteral("/manifest.json"), kRelease13);
        (*_prefs)->setInt(UpdateChecker::kLastUpdateCheckKey, kManualCheck);
    }

    // Each row sets some of the five inputs and states three outcomes: whether a request is made,
    // whether an update is returned, and whether both timestamps are written.
    void gates_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("enabled");       // "on", "off" or "" for never chosen
        QTest::addColumn<qint64>("lastAutoAgo");    // ms before now, kNever for none
        QTest::addColumn<QString>("dismissed");
        QTest::addColumn<QString>("build");         // of the running application
        QTest::addColumn<bool>("serverFails");
        QTest::addColumn<bool>("fetches");
        QTest::addColumn<bool>("announces");
        QTest::addColumn<bool>("stamps");           // both timestamps written with the time of the check

        // 6 h is 21 600 000 ms. The rows probe both sides of it: 5 h 59 min fetches nothing, and
        // exactly 6 h fetches, so the interval test is inclusive.
        const qint64 h6 = 6 * 60 * kMinute;
        //                                          configured enabled lastAutoAgo dismissed   build fails  fetch  announce stamps
        QTest::newRow("first run finds an update") << true << "" << kNever << "" << "12" << false << true << true << true;
        // Explicitly on behaves like never chosen; only off blocks the check.
        QTest::newRow("switched on") << true << "on" << kNever << "" << "12" << false << true << true << true;
        QTest::newRow("switched off") << true << "off" << kNever << "" << "12" << false << false << false << false;
        QTest::newRow("not configured") << false << "" << kNever << "" << "12" << false << false << false << false;
        // lastAuto is kNow − 21 540 000, still inside the interval: no request, and both stamps
        // keep their setup values.
        QTest::newRow("5 h 59 min ago") << true << "" << h6 - kMinute << "" << "12" << false << false << false << false;
        QTest::newRow("exactly 6 h ago") << true << "" << h6 << "" << "12" << false << true << true << true;
        QTest::newRow("6 h 1 min ago") << true << "" << h6 + kMinute << "" << "12" << false << true << true << true;
        // A negative age puts the stored stamp a minute after kNow; such a stamp blocks the check
        // rather than being treated as stale.
        QTest::newRow("a time in the future") << true << "" << -kMinute << "" << "12" << false << false << false << false;
        // The request is made, but a failed response writes neither stamp, so the next attempt is
        // not pushed back.
        QTest::newRow("failed check leaves the timestamps") << true << "" << kNever << "" << "12" << true << true << false << false;
        QTest::newRow("failed check after 6 h") << true << "" << h6 + kMinute << "" << "12" << true << true << false << false;
        // The running build 13 equals the manifest's build: nothing is announced, yet the check
        // counts and both stamps are written.
        QTest::newRow("no update still stamps") << true << "" << kNever << "" << "13" << false << true << false << true;
        // A dismissed key equal to latest() suppresses the announcement but not the request or the
        // stamps.
        QTest::newRow("skipped release") << true << "" << kNever << "1.5.0+13" << "12" << false << true << false << true;
        // The dismissed key names build 12, not 13, so build 13 is still announced to a build 11
        // application.
        QTest::newRow("skipped an older build") << true << "" << kNever << "1.5.0+12" << "11" << false << true << true << true;
    }
    void gates()
    {
        QFETCH(bool, configured);
        QFETCH(QString, enabled);
        QFETCH(qint64, lastAutoAgo);
        QFETCH(QString, dismissed);
        QFETCH(QString, build);
        QFETCH(bool, serverFails);
        QFETCH(bool, fetches);
        QFETCH(bool, announces);
        QFETCH(bool, stamps);

        lk::Preferences &prefs = **_prefs;
        // An empty value leaves the key unset, which is the "never chosen" case that the first row
        // expects to behave as on.
        if (!enabled.isEmpty())
            prefs.setBool(UpdateChecker::kAutoUpdateEnabledKey, enabled == QLatin1String("on"));
        // Turns an age into an absolute stamp, e.g. 6 h gives kNow − 21 600 000. kNever passes
        // through unchanged and is then not written.
        const qint64 lastAuto = lastAutoAgo == kNever ? kNever : kNow - lastAutoAgo;
        if (lastAuto != kNever)
            prefs.setInt(UpdateChecker::kLastAutoCheckKey, lastAuto);
        if (!dismissed.isEmpty())
            prefs.setString(UpdateChecker::kDismissedUpdateKey, dismissed);
        if (serverFails)
            _server.setResponse(QStringLiteral("/manifest.json"), {500, {}, {}, 0});

        auto checker = _checker(configured, build);
        // Waits up to 20 s for the check's result.
        const auto result = lk::test::await(checker->autoCheck(), 20000);

        // The result holds a value only when an update is announced.
        QCOMPARE(result.has_value(), announces);
        if (result)
            QCOMPARE(result->latest(), QStringLiteral("1.5.0+13"));
        // The server records each request, so a check that passes the gates makes exactly one.
        QCOMPARE(_server.requests().size(), fetches ? 1 : 0);
        // Without stamps the key must still hold its setup value: lastAuto, or kNever, meaning the
        // key is still absent.
        QCOMPARE(stored(prefs, UpdateChecker::kLastAutoCheckKey), stamps ? kNow : lastAuto);
        // A check that counts also overwrites the manual-check stamp with kNow; otherwise that
        // stamp stays at kManualCheck.
        QCOMPARE(stored(prefs, UpdateChecker::kLastUpdateCheckKey), stamps ? kNow : kManualCheck);
        QCOMPARE(checker->dismissedUpdateKey(), dismissed); // never written by the check
    }

    void pendingUpdateAppearsAfterTheFirstDelay()
    {
        // The first check is due 200 ms after construction on the manual clock.
        PendingUpdateNotifier pending(_checker(), _clock, std::chrono::milliseconds(200));
        QSignalSpy changes(&pending, &lk::Notifier::stateChanged);
        QVERIFY(!pending.state());
        // At 199 ms the check is not yet due, even after pending events have been run.
        _clock.advance(199);
        QCoreApplication::processEvents();
        QVERIFY(_server.requests().isEmpty()); // not before its time
        _clock.advance(1);

        // The fetch is asynchronous, so the state is polled for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(pending.state().has_value(), 10000);
        QCOMPARE(pending.state()->latest(), QStringLiteral("1.5.0+13"));
        // Exactly one change signal, for the announcement.
        QCOMPARE(changes.size(), 1);
        // The generic variant form of the state carries an lk::UpdateStatus.
        QVERIFY(pending.stateVariant().canConvert<lk::UpdateStatus>());
        QCOMPARE(_server.requests().size(), 1);
    }

    void defaultFirstDelayIsThreeSeconds()
    {
        // The default delay is asserted directly, then checked at the 2999/3000 ms boundary in the
        // same way as above.
        QCOMPARE(PendingUpdateNotifier::kFirstCheckDelay, std::chrono::milliseconds(3000));
        PendingUpdateNotifier pending(_checker(), _clock);
        _clock.advance(2999);
        QCoreApplication::processEvents();
        QVERIFY(_server.requests().isEmpty());
        _clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(pending.state().has_value(), 10000);
    }

    void disposedNotifierIgnoresItsRunningCheck()
    {
        _server.setResponse(QStringLiteral("/manifest.json"), {200, kRelease13, {}, 400});
        auto checker = _checker();
        // A one-hour first delay keeps the timer out of the way; the check is started only by
        // refreshAsync().
        auto pending = std::make_unique<PendingUpdateNotifier>(checker, _clock, std::chrono::hours(1));
        auto running = pending->refreshAsync();
        // Waiting for the request to arrive ensures dispose() lands while the check is in flight.
        QTRY_COMPARE(_server.requests().size(), 1);
        pending->dispose();
        lk::test::await(std::move(running), 10000);
        // After dispose() the result of the finished check never reaches the notifier's state.
        QVERIFY(!pending->state());
        // The check itself completed: the interval still counts from it.
        QCOMPARE(stored(**_prefs, UpdateChecker::kLastAutoCheckKey), kNow);

        // Destroyed outright while the check runs, with only the notifier holding the checker.
        _clock.advance(7 * 60 * kMinute);
        // The checker is a temporary, so this notifier holds the only shared_ptr to it.
        auto orphan = std::make_unique<PendingUpdateNotifier>(_checker(), _clock, std::chrono::hours(1));
        orphan->refresh();
        // A second request shows that the check has started; the clock is 7 h later, so the gate
        // lets it through.
        QTRY_COMPARE(_server.requests().size(), 2);
        orphan.reset();
        // The check still finishes after the notifier is destroyed and stamps the clock's current
        // time, kNow + 7 h.
        QTRY_COMPARE_WITH_TIMEOUT(stored(**_prefs, UpdateChecker::kLastAutoCheckKey), _clock.nowMs(), 10000);
    }

    void operationsFromTheScreens()
    {
        auto checker = _checker();
        PendingUpdateNotifier pending(checker, _clock, std::chrono::hours(1));
        lk::Preferences &prefs = **_prefs;

        // Switch turned on: the gated check runs and announces.
        lk::test::await(pending.forceRefreshAsync(), 20000);
        // The forced refresh passes the gates as a plain check would, because nothing was stamped
        // yet.
        QVERIFY(pending.state());

        // Banner closed: gone for this run, nothing remembered.
        pending.clear();
        QVERIFY(!pending.state());
        // clear() only hides the banner; the dismissed key stays absent.
        QVERIFY(!prefs.getString(UpdateChecker::kDismissedUpdateKey));

        // Switch turned on again within 6 h: no request, nothing announced.
        lk::test::await(pending.forceRefreshAsync(), 20000);
        QVERIFY(!pending.state());
        // Still one request: a forced refresh respects the 6 h interval counted from the first
        // check.
        QCOMPARE(_server.requests().size(), 1);

        // Nothing pending: skipping records nothing.
        lk::test::await(pending.dismissCurrentAsync());
        // With no update pending, dismissing writes no key.
        QVERIFY(!prefs.getString(UpdateChecker::kDismissedUpdateKey));

        // Later, skipping the announced release records it and the next check is quiet.
        _clock.advance(6 * 60 * kMinute + kMinute);
        // 6 h 1 min after the first stamp, the interval has passed.
        lk::test::await(pending.refreshAsync(), 20000);
        QVERIFY(pending.state());
        // Records latest() of the pending update, "1.5.0+13", as the dismissed key.
        pending.dismissCurrent();
        QVERIFY(!pending.state());
        QCOMPARE(checker->dismissedUpdateKey(), QStringLiteral("1.5.0+13"));
        _clock.advance(6 * 60 * kMinute + kMinute);
        // The check runs but matches the dismissed key, so nothing is announced.
        lk::test::await(pending.refreshAsync(), 20000);
        QVERIFY(!pending.state());
        // Three requests in total: the first forced refresh and the two later refreshes. The
        // second forced refresh made none.
        QCOMPARE(_server.requests().size(), 3);
    }

    void switchFollowsTheStore()
    {
        lk::Preferences &prefs = **_prefs;
        auto checker = _checker();
        {
            // Scoped so this notifier is destroyed before the key is written; the next one reads
            // the stored false when it is constructed.
            AutoUpdateToggleNotifier toggle(checker);
            QCOMPARE(toggle.state(), true); // never chosen
        }
        prefs.setBool(UpdateChecker::kAutoUpdateEnabledKey, false);
        AutoUpdateToggleNotifier toggle(checker);
        QCOMPARE(toggle.state(), false);

        QSignalSpy changes(&toggle, &lk::Notifier::stateChanged);
        // set() writes through to the preferences and signals the change once.
        toggle.set(true);
        QCOMPARE(toggle.state(), true);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(prefs.getBool(UpdateChecker::kAutoUpdateEnabledKey).value_or(false), true);
        lk::test::await(toggle.setAsync(false));
        QCOMPARE(toggle.state(), false);
        // The checker reads the same key, so it sees the value set through the notifier.
        QCOMPARE(checker->isAutoCheckEnabled(), false);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestAutoCheck)
#include "test_auto_check.moc"
