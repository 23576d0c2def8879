// The update checker against a real HTTPS server on 127.0.0.1 whose certificate comes
// from an authority made for this run and trusted by the checker under test only.
#include "manual_clock.h"
#include "https_server.h"
#include "test_support.h"
#include "update/update_checker.h"
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using lk::UpdateChecker;
using lk::UpdateCheckException;
using lk::UpdateStatus;
using lk::test::HttpsServer;

namespace {

// The manual clock is fixed at kNow; kEarlier is an older value seeded as the last check, so any
// write by a checker shows up as kNow instead.
constexpr qint64 kNow = 1750000000000;
constexpr qint64 kEarlier = 1740000000000;

// How a check ended, in a form one table can compare.
struct Outcome {
    // Only "status" outcomes fill status; every other kind fills message instead.
    QString kind; // "status", "UpdateCheckException", "FormatError" or "other"
    QString message;
    std::optional<UpdateStatus> status;
};

// JSON written with single quotes, which keeps the tables readable.
QByteArray j(const char *text)
{
    // Every single quote becomes a double quote, so table texts cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// A stored time as milliseconds, -1 when absent.
qint64 ms(const std::optional<QDateTime> &time)
{
    // The -1 sentinel lets QCOMPARE set an absent time against kNow or kEarlier as plain numbers.
    return time ? time->toMSecsSinceEpoch() : -1;
}

// Awaits one check with a 20 s limit and folds each ending into an Outcome; the two library
// exception types are caught before the std::exception catch-all, and anything else leaves run
// uncaught.
Outcome run(UpdateChecker &checker)
{
    try {
        return {QStringLiteral("status"), {}, lk::test::await(checker.check(), 20000)};
    } catch (const UpdateCheckException &e) {
        return {QStringLiteral("UpdateCheckException"), e.message(), {}};
    } catch (const lk::FormatError &e) {
        return {QStringLiteral("FormatError"), e.message(), {}};
    } catch (const std::exception &e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what()), {}};
    }
}

} // namespace

// One HTTPS server serves the whole case, started once in initTestCase; init gives each test fresh
// preferences and an empty route and request table, and the clock is never moved.
class TestUpdateChecker : public QObject {
    Q_OBJECT

    HttpsServer _server;
    // Held by pointer so init can replace the preferences before each test; the checker receives
    // them through a double dereference.
    std::unique_ptr<lk::test::TempPreferences> _prefs;
    lk::ManualClock _clock{kNow};

    // Points at the test server and sets the baseline 1.4.2 build 9 that the manifest rows compare
    // against.
    UpdateChecker::Options _options(const QString &path = QStringLiteral("/manifest.json"))
    {
        UpdateChecker::Options o;
        o.manifestUrl = _server.url(path);
        o.currentVersion = QStringLiteral("1.4.2");
        o.currentBuild = QStringLiteral("9");
        // Without the test authority the server's certificate is refused, as
        // failsOnAnUntrustedCertificate shows.
        o.extraCaCertificates = _server.caCertificates();
        return o;
    }
    // The preferences a failed check must leave alone, with values of an earlier run.
    void _seedPreferences()
    {
        (*_prefs)->setInt(UpdateChecker::kLastUpdateCheckKey, kEarlier);
    }
    // A failed check must write nothing: the last check stays at kEarlier, no automatic check
    // time, no dismissed update, no auto-update flag.
    void _expectPreferencesUntouched(UpdateChecker &checker)
    {
        QCOMPARE(ms(checker.lastCheckedAt()), kEarlier);
        QVERIFY(!checker.lastAutoCheckedAt());
        QVERIFY(!(*_prefs)->getString(UpdateChecker::kDismissedUpdateKey));
        QVERIFY(!(*_prefs)->getBool(UpdateChecker::kAutoUpdateEnabledKey));
    }

private Q_SLOTS:
    // Started once for the whole case; on failure the server's own error text is reported.
    void initTestCase()
    {
        QVERIFY2(_server.start(), qPrintable(_server.errorString()));
    }
    // Runs before every test so no preference, route or recorded request leaks from one test into
    // the next.
    void init()
    {
        _prefs = std::make_unique<lk::test::TempPreferences>();
        _server.clearRoutes();
        _server.clearRequests();
    }

    // latest and current are shown as version+build; an absent or null build shows as +0.
    void judgesTheManifest_data()
    {
        QTest::addColumn<QString>("currentVersion");
        QTest::addColumn<QString>("currentBuild");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("notes"); // "-" for none
        QTest::addColumn<QString>("download"); // "-" for none

        // Carries an unknown "extra" member that must be ignored and downloads for two platforms,
        // of which the windows one becomes downloadUrl; the escaped \n arrives in the notes as a
        // real newline.
        const QByteArray full = j("{'latestVersion':'1.5.0','latestBuildNumber':12,'minSupportedVersion':'1.0.0',"
            "'releaseNotes':'Faster.\\nSafer.','publishedAt':'2025-06-01T10:00:00Z','extra':[1,2],"
            "'downloads':{'windows':'https://dl.example/duzi.exe','macos':'https://dl.example/duzi.dmg'}}");
        // 1.5.0 is newer than 1.4.2, so there is an update and the build is not needed.
        QTest::newRow("newer release") << "1.4.2" << "9" << full << true << "1.5.0+12" << "1.4.2+9"
                                       << "Faster.\nSafer." << "https://dl.example/duzi.exe";
        // Same version and build: no update, yet the manifest details are still reported.
        QTest::newRow("the same release") << "1.5.0" << "12" << full << false << "1.5.0+12" << "1.5.0+12"
                                          << "Faster.\nSafer." << "https://dl.example/duzi.exe";
        // "2.0" and "2.0.0" compare equal, so build 4 against 3 decides: update; each side keeps
        // its own version text.
        QTest::newRow("equal versions, the build decides")
            << "2.0" << "3" << j("{'latestVersion':'2.0.0','latestBuildNumber':4}") << true
            << "2.0.0+4" << "2.0+3" << "-" << "-";
        // A null build reads as 0, and 0 is not above 3, so no update.
        QTest::newRow("equal versions, no build announced")
            << "2.0" << "3" << j("{'latestVersion':'2.0.0','latestBuildNumber':null}") << false
            << "2.0.0+0" << "2.0+3" << "-" << "-";
        // 1.4.9 is older than 1.5.0, so build 50 against 9 is never compared.
        QTest::newRow("older version, build not looked at")
            << "1.5.0" << "9" << j("{'latestVersion':'1.4.9','latestBuildNumber':50}") << false
            << "1.4.9+50" << "1.5.0+9" << "-" << "-";
        // 12.7 becomes 12, which is above 9 on an equal version.
        QTest::newRow("fractional build truncated")
            << "1.4.2" << "9" << j("{'latestVersion':'1.4.2','latestBuildNumber':12.7}") << true
            << "1.4.2+12" << "1.4.2+9" << "-" << "-";
        // The text "nightly" reads as build 0, so announced build 1 is newer.
        QTest::newRow("own build unreadable counts as 0")
            << "1.4.2" << "nightly" << j("{'latestVersion':'1.4.2','latestBuildNumber':1}") << true
            << "1.4.2+1" << "1.4.2+0" << "-" << "-";
        // Empty notes stay present ("" rather than "-") but do not count as notes, and a
        // linux-only table leaves downloadUrl absent.
        QTest::newRow("no windows download")
            << "1.4.2" << "9"
            << j("{'latestVersion':'1.5.0','releaseNotes':'','downloads':{'linux':'https://dl.example/x'}}")
            << true << "1.5.0+0" << "1.4.2+9" << "" << "-";
        // Null members are treated as absent rather than as type errors.
        QTest::newRow("null members")
            << "1.4.2" << "9"
            << j("{'latestVersion':'1.5.0','minSupportedVersion':null,'releaseNotes':null,'publishedAt':null,'downloads':null}")
            << true << "1.5.0+0" << "1.4.2+9" << "-" << "-";
        // publishedAt is only required to be text; its content is not parsed as a date.
        QTest::newRow("publishedAt not a date is accepted")
            << "1.4.2" << "9" << j("{'latestVersion':'1.5.0','publishedAt':'next Tuesday'}")
            << true << "1.5.0+0" << "1.4.2+9" << "-" << "-";
        // A number under windows is turned into text, while a number for latestVersion is a
        // FormatError in the rejection table.
        QTest::newRow("download values in text form")
            << "1.4.2" << "9" << j("{'latestVersion':'1.5.0','downloads':{'windows':42}}")
            << true << "1.5.0+0" << "1.4.2+9" << "-" << "42";
    }
    // Serves the row's manifest, swaps in the row's own version and build, and reports kind and
    // message if the check did not end in a status.
    void judgesTheManifest()
    {
        QFETCH(QString, currentVersion);
        QFETCH(QString, currentBuild);
        QFETCH(QByteArray, manifest);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(QString, notes);
        QFETCH(QString, download);

        _server.setBody(QStringLiteral("/manifest.json"), manifest);
        auto options = _options();
        options.currentVersion = currentVersion;
        options.currentBuild = currentBuild;
        UpdateChecker checker(**_prefs, _clock, options);
        // Configured because the server's address carries no placeholder domain, unlike
        // unconfiguredBuildMakesNoRequest.
        QVERIFY(checker.isConfigured());

        const Outcome outcome = run(checker);
        QVERIFY2(outcome.status, qPrintable(outcome.kind + QLatin1String(": ") + outcome.message));
        const UpdateStatus &s = *outcome.status;
        QCOMPARE(s.hasUpdate, hasUpdate);
        QCOMPARE(s.latest(), latest);
        QCOMPARE(s.current(), current);
        // "-" stands for an absent value, "" for one present but empty.
        QCOMPARE(s.manifest.releaseNotes.value_or(QStringLiteral("-")), notes);
        QCOMPARE(s.downloadUrl.value_or(QStringLiteral("-")), download);
        QCOMPARE(s.hasDownloadUrl(), download != QLatin1String("-"));
        // Notes count only when present and non-empty, so the "no windows download" row with ""
        // expects false.
        QCOMPARE(s.hasReleaseNotes(), notes != QLatin1String("-") && !notes.isEmpty());

        QCOMPARE(ms(checker.lastCheckedAt()), kNow);
        QVERIFY(!checker.lastAutoCheckedAt()); // only the automatic check writes its own
        // Exactly one request: a successful check neither retries nor fetches anything else.
        QCOMPARE(_server.requests(), QStringList{QStringLiteral("GET /manifest.json")});
    }

    // Every platform's entry stays in manifest.downloads even when none is for windows, and
    // downloadUrl then stays empty.
    void keepsOtherPlatformsDownloads()
    {
        _server.setBody(QStringLiteral("/manifest.json"),
                        j("{'latestVersion':'1.5.0','downloads':{'macos':'m','linux':'l'}}"));
        UpdateChecker checker(**_prefs, _clock, _options());
        const Outcome outcome = run(checker);
        QVERIFY(outcome.status);
        QCOMPARE(outcome.status->manifest.downloads,
                 (QMap<QString, QString>{{QStringLiteral("macos"), QStringLiteral("m")},
                                         {QStringLiteral("linux"), QStringLiteral("l")}}));
        QVERIFY(!outcome.status->downloadUrl);
    }

    // kind separates failures of the check itself from manifest type errors; an empty expected
    // message means any non-empty one.
    void rejectsBadManifests_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // exact, or a prefix ending in ": "

        const QString checkFailure = QStringLiteral("UpdateCheckException");
        const QString typeError = QStringLiteral("FormatError");
        // An empty body has its own message, unlike white space only, which fails as JSON.
        QTest::newRow("empty body") << 200 << QByteArray() << checkFailure << "Empty manifest response";
        QTest::newRow("white space only") << 200 << QByteArray(" \n\t ") << checkFailure << "Manifest is not valid JSON";
        // An array and a bare string are valid JSON but not objects, and are reported like invalid
        // JSON.
        QTest::newRow("JSON array") << 200 << QByteArray("[]") << checkFailure << "Manifest is not valid JSON";
        QTest::newRow("JSON text") << 200 << j("'1.5.0'") << checkFailure << "Manifest is not valid JSON";
        QTest::newRow("truncated") << 200 << QByteArray("{\"latestVersion\":\"1.5") << checkFailure
                                   << "Manifest is not valid JSON";
        // A parsed object with a missing or mistyped member ends in FormatError rather than
        // UpdateCheckException.
        QTest::newRow("latestVersion missing") << 200 << QByteArray("{}") << typeError << "";
        QTest::newRow("latestVersion a number") << 200 << j("{'latestVersion':1.5}") << typeError << "";
        // The announced build must be a number, although the checker's own build may be text.
        QTest::newRow("latestBuildNumber a text")
            << 200 << j("{'latestVersion':'1.5.0','latestBuildNumber':'12'}") << typeError << "";
        QTest::newRow("minSupportedVersion a number")
            << 200 << j("{'latestVersion':'1.5.0','minSupportedVersion':1}") << typeError << "";
        QTest::newRow("releaseNotes a list")
            << 200 << j("{'latestVersion':'1.5.0','releaseNotes':['a']}") << typeError << "";
        QTest::newRow("publishedAt a number")
            << 200 << j("{'latestVersion':'1.5.0','publishedAt':1750000000}") << typeError << "";
        QTest::newRow("downloads a list")
            << 200 << j("{'latestVersion':'1.5.0','downloads':['https://x']}") << typeError << "";
        // A valid manifest announcing 9.0.0 is still a network error, so the status is judged
        // before the body.
        QTest::newRow("404") << 404 << j("{'latestVersion':'9.0.0'}") << checkFailure << "Network error: ";
        QTest::newRow("500") << 500 << QByteArray() << checkFailure << "Network error: ";
        // One byte over 1 MiB of spaces fails as a network error, not as invalid JSON, so the size
        // limit acts before parsing.
        QTest::newRow("more than 1 MiB") << 200 << QByteArray(1024 * 1024 + 1, ' ') << checkFailure
                                         << "Network error: ";
        // 204 counts as success and so reaches the empty-body message, not a network error.
        QTest::newRow("204 is a success without body") << 204 << QByteArray() << checkFailure
                                                        << "Empty manifest response";
    }
    // Seeds preferences, serves the row's status and body, then checks kind, message and that
    // nothing was written.
    void rejectsBadManifests()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);

        _seedPreferences();
        // No extra headers and no delay, going by the redirect responses below, which put the
        // Location header and a delay in those places.
        _server.setResponse(QStringLiteral("/manifest.json"), {status, body, {}, 0});
        UpdateChecker checker(**_prefs, _clock, _options());
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, kind);
        // A prefix row also needs text after the prefix, so a bare "Network error: " fails.
        if (message.endsWith(QLatin1String(": ")))
            QVERIFY2(outcome.message.startsWith(message) && outcome.message.size() > message.size(),
                     qPrintable(outcome.message));
        else if (!message.isEmpty())
            QCOMPARE(outcome.message, message);
        else
            QVERIFY(!outcome.message.isEmpty());
        _expectPreferencesUntouched(checker);
    }

    // Six requests in all at 300 ms each, 1800 ms together; the 150 ms connect limit and the 900
    // ms receive limit must both let that through.
    void followsFiveRedirects()
    {
        // Relative and absolute targets, every redirect status. Each hop answers slowly:
        // longer than the connect limit (the connection is up, so it does not apply), and
        // all together longer than the receive limit (which counts silence per hop).
        const int slow = 300;
        // Each hop answers after the delay with an empty body and only a Location header.
        auto redirect = [&](const char *from, const QString &to, int status) {
            _server.setResponse(QString::fromLatin1(from), {status, {}, {{QStringLiteral("Location"), to}}, slow});
        };
        redirect("/r1", QStringLiteral("/r2"), 301);
        // An absolute target on the same server.
        redirect("/r2", _server.url(QStringLiteral("/r3")).toString(), 302);
        // "r4" has no leading slash, so it resolves against /r3 to /r4.
        redirect("/r3", QStringLiteral("r4"), 303);
        redirect("/r4", QStringLiteral("/r5"), 307);
        redirect("/r5", QStringLiteral("/manifest.json"), 308);
        _server.setResponse(QStringLiteral("/manifest.json"), {200, j("{'latestVersion':'1.5.0'}"), {}, slow});

        auto options = _options(QStringLiteral("/r1"));
        options.connectTimeout = std::chrono::milliseconds(slow / 2);
        options.receiveTimeout = std::chrono::milliseconds(slow * 3);
        UpdateChecker checker(**_prefs, _clock, options);
        const Outcome outcome = run(checker);
        QVERIFY2(outcome.status, qPrintable(outcome.message));
        QVERIFY(outcome.status->hasUpdate);
        QCOMPARE(_server.requests().size(), 6);
    }

    // Six redirects lead to the manifest; the checker should stop at the sixth and never fetch it.
    void failsOnTheSixthRedirect()
    {
        // The loop's last route, /s6 to /s7, is replaced on the next line.
        for (int i = 1; i <= 6; ++i)
            _server.setRedirect(QStringLiteral("/s%1").arg(i), QStringLiteral("/s%1").arg(i + 1));
        _server.setRedirect(QStringLiteral("/s6"), QStringLiteral("/manifest.json"));
        _server.setBody(QStringLiteral("/manifest.json"), j("{'latestVersion':'1.5.0'}"));
        _seedPreferences();

        UpdateChecker checker(**_prefs, _clock, _options(QStringLiteral("/s1")));
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: ")), qPrintable(outcome.message));
        QCOMPARE(_server.requests().size(), 6);
        // Six requests, none for the manifest: the sixth redirect was received but not followed.
        QVERIFY(!_server.requests().contains(QStringLiteral("GET /manifest.json")));
        _expectPreferencesUntouched(checker);
    }

    // The plain http target is on the same port, yet only GET /down is recorded, so it is refused
    // without being fetched.
    void refusesARedirectToPlainHttp()
    {
        _server.setRedirect(QStringLiteral("/down"),
                            QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(_server.port()));
        UpdateChecker checker(**_prefs, _clock, _options(QStringLiteral("/down")));
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: ")), qPrintable(outcome.message));
        QCOMPARE(_server.requests(), QStringList{QStringLiteral("GET /down")});
    }

    // The answer would take 20 s; the 400 ms receive limit must end the check first.
    void failsWhenTheServerNeverAnswers()
    {
        _server.setResponse(QStringLiteral("/manifest.json"), {200, j("{'latestVersion':'1.5.0'}"), {}, 20000});
        _seedPreferences();
        auto options = _options();
        options.receiveTimeout = std::chrono::milliseconds(400);
        UpdateChecker checker(**_prefs, _clock, options);

        QElapsedTimer elapsed;
        elapsed.start();
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: Receive timeout")), qPrintable(outcome.message));
        // The lower bound shows the limit was waited out, the upper one that neither the 20 s
        // delay nor the await limit ended it.
        QVERIFY2(elapsed.elapsed() >= 390 && elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(_server.requests(), QStringList{QStringLiteral("GET /manifest.json")});
        _expectPreferencesUntouched(checker);
    }

    // The TCP connection succeeds here, so the connection timeout expected below must cover the
    // TLS handshake that never completes.
    void failsWhenNoConnectionIsMade()
    {
        // Accepts TCP connections but never speaks TLS, so no request can be sent.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        _seedPreferences();
        auto options = _options();
        options.manifestUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/manifest.json").arg(silent.serverPort()));
        options.connectTimeout = std::chrono::milliseconds(400);
        UpdateChecker checker(**_prefs, _clock, options);

        QElapsedTimer elapsed;
        elapsed.start();
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: Connection timeout")), qPrintable(outcome.message));
        QVERIFY2(elapsed.elapsed() >= 390 && elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        _expectPreferencesUntouched(checker);
    }

    // The port comes from a listener closed at the end of the block, so nothing listens there and
    // the connection is refused.
    void failsWhenTheConnectionIsRefused()
    {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        auto options = _options();
        options.manifestUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/manifest.json").arg(closedPort));
        UpdateChecker checker(**_prefs, _clock, options);
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: ")), qPrintable(outcome.message));
        // Preferences were not seeded here, so the last check must still be absent.
        QVERIFY(!checker.lastCheckedAt());
    }

    // Without the extra authority the handshake fails, so the server never records a request.
    void failsOnAnUntrustedCertificate()
    {
        _server.setBody(QStringLiteral("/manifest.json"), j("{'latestVersion':'1.5.0'}"));
        _seedPreferences();
        auto options = _options();
        options.extraCaCertificates.clear(); // the system's store alone does not know the test authority
        UpdateChecker checker(**_prefs, _clock, options);
        const Outcome outcome = run(checker);
        QCOMPARE(outcome.kind, QStringLiteral("UpdateCheckException"));
        QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: ")), qPrintable(outcome.message));
        QVERIFY(_server.requests().isEmpty());
        _expectPreferencesUntouched(checker);
    }

    // The placeholder sits only in the path of a reachable address, yet the checker counts itself
    // unconfigured and sends nothing.
    void unconfiguredBuildMakesNoRequest()
    {
        _server.setBody(QStringLiteral("/manifest.json"), j("{'latestVersion':'1.5.0'}"));
        _seedPreferences();
        auto options = _options();
        // Reachable, but the address still carries the placeholder domain.
        options.manifestUrl = _server.url(QStringLiteral("/") + lk::kUpdatePlaceholderDomain + QStringLiteral("/manifest.json"));
        UpdateChecker checker(**_prefs, _clock, options);
        QVERIFY(!checker.isConfigured());

        try {
            lk::test::await(checker.check());
            QFAIL("an unconfigured check succeeded");
        } catch (const UpdateCheckException &e) {
            // message() is the bare text, text() prefixes the exception name, and errorText gives
            // the same as text().
            QCOMPARE(e.message(), QStringLiteral("Update server is not configured yet (kUpdateManifestUrl)."));
            QCOMPARE(e.text(), QStringLiteral("UpdateCheckException: Update server is not configured yet (kUpdateManifestUrl)."));
            QCOMPARE(lk::errorText(e), e.text());
        }
        QVERIFY(_server.requests().isEmpty());
        _expectPreferencesUntouched(checker);
    }

    // Both checks start before either is awaited, and the 300 ms delay keeps them overlapping.
    void checksInParallel()
    {
        // A manual and an automatic check may overlap; each completes on its own.
        _server.setResponse(QStringLiteral("/manifest.json"), {200, j("{'latestVersion':'1.5.0'}"), {}, 300});
        UpdateChecker checker(**_prefs, _clock, _options());
        // Yields the number of checks that found the update: 2 means both completed with hasUpdate
        // set.
        auto both = [&]() -> QCoro::Task<int> {
            auto first = checker.check();
            auto second = checker.check();
            const UpdateStatus a = co_await std::move(first);
            const UpdateStatus b = co_await std::move(second);
            co_return int(a.hasUpdate) + int(b.hasUpdate);
        };
        // Two requests: the overlapping checks do not share one fetch.
        QCOMPARE(lk::test::await(both(), 20000), 2);
        QCOMPARE(_server.requests().size(), 2);
    }
};

// A core application only: the event loop drives the network requests and the coroutines.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "test_update_checker.moc"
