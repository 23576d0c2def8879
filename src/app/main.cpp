// The desktop application's entry point: the GUI binding first, then the root
// application inside a fresh state container. Nothing else starts here: identity,
// server, discovery and update checks start lazily through their providers.
#include "core/preferences.h"
#include "state/app_state.h"
#include "ui/qml_app_state.h"
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LarkspirePlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    lk::SettingsPreferences preferences;
    lk::AppState state({&preferences});

    QQmlApplicationEngine engine;
    lk::QmlAppState::attach(engine, &state);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Larkspire/LarkspireApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
