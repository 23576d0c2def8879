// Runs the Qt Quick tests of one folder against the real screens: one AppState on a
// temporary preferences file for the whole run, reachable from QML as the `AppState`
// singleton, and the fixture that feeds it as `Fixture` (module LarkspireTest).
#include "ui/qml_app_state.h"
#include "ui_fixture.h"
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
        _fixture = std::make_unique<lk::test::UiFixture>();
        qmlRegisterSingletonInstance("LarkspireTest", 1, 0, "Fixture", _fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        _fixture->reset();
        // Where the Larkspire module's files live inside the executable.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        lk::QmlAppState::attach(*engine, &_fixture->state());
    }
    // The state goes before the application object does (it removes Qt's translations).
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<lk::test::UiFixture> _fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(larkspire_qml, Setup)

#include "qml_test_main.moc"
