// The desktop application's entry point: --help and --version first (no display needed),
// then the GUI binding, then the root application inside a fresh state container. Nothing
// else starts here: identity, server, discovery and update checks start lazily through
// their providers.
//
// Every way of quitting (the window closed, Quit, SIGTERM or SIGINT as at logout, the
// session ending) ends the event loop, and the state's orderly shutdown runs after it:
// senders waiting on a prompt hear a decline, running uploads end without leaving
// unfinished files, and peers are told this device is gone.
#include "app/info_options.h"
#include "core/interrupt_notifier.h"
#include "core/preferences.h"
#include "app_state/app_state.h"
#include "ui/qml_app_state.h"
#include "ui/background_mode.h"
#include "ui/desktop_notifications.h"
#include "ui/offer_notifications.h"
#include "ui/renderer_choice.h"
#include "ui/single_instance.h"
#include <QDesktopServices>
#include <QDBusConnection>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LarkspirePlugin)

namespace {

constexpr int kTrayWaitAtLoginMs = 5000;

// Runs the state's shutdown on a loop of its own (the application's has ended), never
// for longer than its limit, with the windows already gone from the screen.
void shutDown(lk::AppState &state)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        window->hide();
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await state.shutdown();
        } catch (...) {
            // Nothing is left to tell; the process ends either way.
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) {
        QTimer::singleShot(lk::AppState::kShutdownLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = lk::answerInfoOptions(argc, argv))
        return *answered;
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(LK_APP_ID));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    lk::chooseRenderer();
    // One copy per user: a later launch brings this one's window forward and ends before
    // it starts a server or an advertiser.
    lk::SingleInstance instance(QStringLiteral(LK_APP_ID), QDBusConnection::sessionBus());
    if (instance.claim() == lk::SingleInstance::Role::another)
        return 0;
    // Installed before anything else runs, so an early SIGTERM still quits in order.
    lk::InterruptNotifier interrupts;
    QObject::connect(&interrupts, &lk::InterruptNotifier::interrupted, &app, &QCoreApplication::quit);

    lk::SettingsPreferences preferences;
    lk::AppState::Options stateOptions{&preferences};
    stateOptions.historyFile = lk::AppState::defaultHistoryFile();
    lk::AppState state(stateOptions);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &state, [&state] { shutDown(state); });

    // Closing the window may leave the application running behind a tray icon.
    lk::BackgroundMode background(preferences, QDBusConnection::sessionBus(),
                                  lk::LoginAutostart::forThisProcess(QStringLiteral(LK_APP_ID)));

    QQmlApplicationEngine engine;
    lk::QmlAppState::attach(engine, &state);
    lk::BackgroundMode::attach(engine, &background);
    // Started at login with background running on: the tray icon only, no window.
    const bool startHidden = lk::asksToStartInBackground(argc, argv) && background.enabled();
    if (startHidden)
        engine.setInitialProperties({{QStringLiteral("visible"), false}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Larkspire/LarkspireApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    background.keepOpenOnClose(window);
    if (startHidden && !background.keepsRunning()) {
        // The panel that hosts tray icons may come up after us at login; without one in
        // time, nothing could show the window, so it shows itself.
        QTimer::singleShot(kTrayWaitAtLoginMs, window, [window, &background] {
            if (!background.keepsRunning() && !window->isVisible())
                lk::SingleInstance::bringToFront(*window);
        });
    }
    QObject::connect(&instance, &lk::SingleInstance::activationRequested, window,
                     [window] { lk::SingleInstance::bringToFront(*window); });

    // Offers and finished transfers while the window is in the background.
    lk::DesktopNotifications desktop(QDBusConnection::sessionBus(), QStringLiteral(LK_APP_ID));
    lk::OfferNotifications notifications(
        desktop, *state.incomingRequestsProvider.notifier(), *state.transfersProvider.notifier(),
        *state.localization(),
        {[window] { return window->isVisible() && window->isActive() && !(window->windowStates() & Qt::WindowMinimized); },
         [window] { lk::SingleInstance::bringToFront(*window); }, [window] { window->alert(0); }},
        [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    return app.exec();
}
