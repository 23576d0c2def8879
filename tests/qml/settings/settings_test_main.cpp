// Runs the Qt Quick tests of the settings page, the update banner and the update dialog (or
// their screenshots) against the real screens: one AppState for the run, reachable from QML
// as the `AppState` singleton, and the fixture that drives it as `SettingsFixture` (module
// LarkspireTest).
#include "settings_fixture.h"
#include "ui/qml_app_state.h"
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(LarkspirePlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        _fixture = std::make_unique<lk::test::SettingsFixture>();
        qmlRegisterSingletonInstance("LarkspireTest", 1, 0, "SettingsFixture", _fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        _fixture->reset();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        lk::QmlAppState::attach(*engine, &_fixture->state());
    }
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<lk::test::SettingsFixture> _fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(larkspire_settings_qml, Setup)

#include "settings_test_main.moc"
