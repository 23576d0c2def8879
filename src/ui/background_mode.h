#pragma once
// Whether closing the window ends the application or leaves it running behind a tray icon,
// and whether it starts at login. The tray is a StatusNotifierItem, which only shows where
// a StatusNotifierWatcher is on the session bus: without one, a hidden window could never
// be brought back, so the application then quits on close as it always did (`keepsRunning`
// stays off and the settings page says the tray is unavailable).
#include "core/preferences.h"
#include "ui/login_autostart.h"
#include <QDBusConnection>
#include <QObject>
#include <QtQml/qqml.h>

class QDBusServiceWatcher;
class QWindow;
class QQmlEngine;
class QJSEngine;

namespace lk {

class BackgroundMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The user's choice, kept with the other preferences.
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    // A tray exists on this desktop.
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)
    // Closing the window hides it: the choice is on and a tray can bring it back.
    Q_PROPERTY(bool keepsRunning READ keepsRunning NOTIFY keepsRunningChanged)
    Q_PROPERTY(bool startsAtLogin READ startsAtLogin NOTIFY startsAtLoginChanged)
    // The last change of the autostart entry failed.
    Q_PROPERTY(bool startAtLoginFailed READ startAtLoginFailed NOTIFY startsAtLoginChanged)
    // The application's icon in the icon theme (its id).
    Q_PROPERTY(QString iconName READ iconName CONSTANT)

public:
    static inline const QString kEnabledKey = QStringLiteral("lk.keep_running_in_background");
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    BackgroundMode(Preferences &preferences, const QDBusConnection &bus, LoginAutostart autostart,
                   QObject *parent = nullptr);

    // Makes `mode` the singleton of `engine`; call before the first QML file loads. Engines
    // never told get one of their own over their AppState's preferences and the session bus.
    static void attach(QQmlEngine &engine, BackgroundMode *mode);
    static BackgroundMode *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool enabled() const { return _enabled; }
    bool trayAvailable() const { return _trayAvailable; }
    bool keepsRunning() const { return _enabled && _trayAvailable; }
    bool startsAtLogin() const { return _autostart.isEnabled(); }
    bool startAtLoginFailed() const { return _startAtLoginFailed; }
    QString iconName() const { return _autostart.appId(); }

    // From now on, closing `window` hides it instead while the application keeps running.
    void keepOpenOnClose(QWindow *window);

    Q_INVOKABLE void setEnabled(bool enabled);
    Q_INVOKABLE void setStartsAtLogin(bool enabled);

Q_SIGNALS:
    void enabledChanged();
    void trayAvailableChanged();
    void keepsRunningChanged();
    void startsAtLoginChanged();
    // The tray went away while nothing else could show the window: show it.
    void trayLost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _setTrayAvailable(bool available);

    Preferences &_preferences;
    QDBusConnection _bus;
    LoginAutostart _autostart;
    QDBusServiceWatcher *_watcher = nullptr;
    bool _enabled = false;
    bool _trayAvailable = false;
    bool _startAtLoginFailed = false;
    bool _quitting = false;
};

} // namespace lk
