#include "ui/background_mode.h"
#include "core/logging.h"
#include "ui/qml_app_state.h"
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QWindow>

namespace lk {

static constexpr const char *kModeProperty = "_lkBackgroundMode";

BackgroundMode::BackgroundMode(Preferences &preferences, const QDBusConnection &bus, LoginAutostart autostart,
                               QObject *parent)
    : QObject(parent), _preferences(preferences), _bus(bus), _autostart(std::move(autostart))
{
    try {
        _enabled = _preferences.getBool(kEnabledKey).value_or(false);
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "cannot read the background preference:" << error.what();
    }
    if (!_bus.isConnected())
        return;
    _watcher = new QDBusServiceWatcher(kWatcherService, _bus,
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    connect(_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { _setTrayAvailable(true); });
    connect(_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { _setTrayAvailable(false); });
    if (QDBusConnectionInterface *daemon = _bus.interface())
        _trayAvailable = daemon->isServiceRegistered(kWatcherService).value();
}

void BackgroundMode::attach(QQmlEngine &engine, BackgroundMode *mode)
{
    engine.setProperty(kModeProperty, QVariant::fromValue(mode));
}

BackgroundMode *BackgroundMode::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    if (auto *mode = qmlEngine->property(kModeProperty).value<BackgroundMode *>()) {
        QJSEngine::setObjectOwnership(mode, QJSEngine::CppOwnership);
        return mode;
    }
    AppState *state = QmlAppState::of(*qmlEngine);
    if (!state)
        qFatal("BackgroundMode used by QML before QmlAppState::attach()");
    return new BackgroundMode(state->preferences(), QDBusConnection::sessionBus(),
                              LoginAutostart::forThisProcess(QGuiApplication::desktopFileName()));
}

void BackgroundMode::keepOpenOnClose(QWindow *window)
{
    window->installEventFilter(this);
    // Quitting (Quit in the tray, SIGTERM at logout) closes the windows first, through the
    // same path as the user's close: the application's quit request marks those closes.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool BackgroundMode::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        _quitting = true;
    if (event->type() == QEvent::Close && !_quitting && keepsRunning()) {
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            event->ignore();
            window->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void BackgroundMode::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    try {
        _preferences.setBool(kEnabledKey, enabled);
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "cannot store the background preference:" << error.what();
        return;
    }
    const bool kept = keepsRunning();
    _enabled = enabled;
    Q_EMIT enabledChanged();
    if (kept != keepsRunning())
        Q_EMIT keepsRunningChanged();
}

void BackgroundMode::setStartsAtLogin(bool enabled)
{
    _startAtLoginFailed = !_autostart.setEnabled(enabled);
    if (_startAtLoginFailed)
        qCWarning(lcUi) << "cannot change the autostart entry" << _autostart.entryPath();
    Q_EMIT startsAtLoginChanged();
}

void BackgroundMode::_setTrayAvailable(bool available)
{
    if (available == _trayAvailable)
        return;
    const bool kept = keepsRunning();
    _trayAvailable = available;
    Q_EMIT trayAvailableChanged();
    if (kept != keepsRunning())
        Q_EMIT keepsRunningChanged();
    if (kept && !available)
        Q_EMIT trayLost();
}

} // namespace lk
