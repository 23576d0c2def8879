#pragma once
// The world behind the settings page, the update banner and the update dialog in QML
// tests: a real AppState on a temporary preferences file with a clock that moves only when
// told, and a real HTTPS server on loopback that serves the update manifest. The page's
// outside facts (LAN address, version) come from sources the test sets.
#include "manual_clock.h"
#include "https_server.h"
#include "app_state/app_state.h"
#include "test_support.h"
#include "private_bus.h"
#include "ui/background_mode.h"
#include "ui/settings_controller.h"
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace lk::test {

class SettingsFixture : public QObject {
    Q_OBJECT
public:
    // What the running application reports as its own version.
    static inline const QString kCurrentVersion = QStringLiteral("1.4.2");
    static inline const QString kCurrentBuild = QStringLiteral("9");

    explicit SettingsFixture(QObject *parent = nullptr);
    ~SettingsFixture() override;
    // Pages of `engine` take their facts from this fixture from now on.
    void attach(QQmlEngine &engine);

    AppState &state() { return *_state; }

    // English chosen, identity "Test PC", a server running on a free loopback port, automatic checks on
    // with none done yet, nothing skipped, no route served, address unknown, version known.
    Q_INVOKABLE void reset();
    // "en", "zh", or "" to follow the system (English here).
    Q_INVOKABLE void setLanguage(const QString &code);
    // A stored preference, or undefined.
    Q_INVOKABLE QVariant preference(const QString &key);

    Q_INVOKABLE qint64 nowMs() const { return _clock.nowMs(); }
    Q_INVOKABLE void advanceClock(qint64 ms) { _clock.advance(ms); }
    // Stores a successful manual check `ms` milliseconds before now.
    Q_INVOKABLE void setLastCheckedAgo(qint64 ms);
    // Stores a successful automatic check `ms` milliseconds before now.
    Q_INVOKABLE void setLastAutoCheckAgo(qint64 ms);

    // Serves `manifest` as the update manifest, answering `delayMs` after the request.
    Q_INVOKABLE void serveManifest(const QVariantMap &manifest, int delayMs = 0);
    // Serves `body` as it is with `status`, answering `delayMs` after the request.
    Q_INVOKABLE void serveRaw(int status, const QString &body, int delayMs = 0);
    // Requests that reached the update server since the last reset.
    Q_INVOKABLE int requestCount() const;

    // The LAN address source yields `address` (undefined: nothing) after `delayMs`.
    Q_INVOKABLE void setLanAddress(const QVariant &address, int delayMs = 0);
    // The version source yields version and build (undefined version: nothing).
    Q_INVOKABLE void setPackageInfo(const QVariant &version, const QString &build = {});
    // A receive server on loopback that prefers `port` (0: any free one), or -1 for a
    // server still starting, -2 for one that failed.
    Q_INVOKABLE void setServerPort(int port);
    // "ready" (the stored name), "loading", or "error" with `message`.
    Q_INVOKABLE void setIdentity(const QString &state, const QString &message = {});

    // An update check's outcome: {hasUpdate, latestVersion, latestBuildNumber,
    // releaseNotes?, downloadUrl?}, against this build's version.
    Q_INVOKABLE QVariant status(const QVariantMap &fields) const;

    // A path in a folder of the fixture's own for a save folder; the folder is made when
    // `create` is true.
    Q_INVOKABLE QString scratchFolder(const QString &name, bool create);

    // Where screenshots go (created on first use).
    Q_INVOKABLE QString screenshotDir() const;

    // A tray host (a StatusNotifierWatcher's name) on the page's bus, or none.
    Q_INVOKABLE void setTray(bool present);
    BackgroundMode *backgroundMode() { return _background.get(); }

private:
    TempPreferences _preferences;
    // Background running over a bus of the fixture's own, start at login in a folder of it.
    PrivateBus _bus;
    QDBusConnection _trayHost = _bus.connect(QStringLiteral("tray-host"));
    QTemporaryDir _configHome;
    std::unique_ptr<BackgroundMode> _background;
    ManualClock _clock;
    HttpsServer _server;
    QTemporaryDir _downloads;
    QTemporaryDir _scratch;
    std::unique_ptr<AppState> _state;
    SettingsController::Sources _sources;
    QPointer<QQmlEngine> _engine;
    void _applySources();
};

} // namespace lk::test
