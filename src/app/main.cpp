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
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LarkspirePlugin)

namespace {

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
    // Installed before anything else runs, so an early SIGTERM still quits in order.
    lk::InterruptNotifier interrupts;
    QObject::connect(&interrupts, &lk::InterruptNotifier::interrupted, &app, &QCoreApplication::quit);

    lk::SettingsPreferences preferences;
    lk::AppState state({&preferences});
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &state, [&state] { shutDown(state); });

    QQmlApplicationEngine engine;
    lk::QmlAppState::attach(engine, &state);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Larkspire/LarkspireApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
