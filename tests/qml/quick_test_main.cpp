// Runs the Qt Quick tests of one folder against the real screens: one AppState on a
// temporary preferences file for the whole run, reachable from QML as the `AppState`
// singleton, and the runner's fixture that drives it (module LarkspireTest). Each runner
// names its fixture with LK_QUICK_FIXTURE_HEADER, LK_QUICK_FIXTURE (the class),
// LK_QUICK_FIXTURE_NAME (its QML name) and LK_QUICK_TEST_NAME.
#include "ui/qml_app_state.h"
#include LK_QUICK_FIXTURE_HEADER
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(LarkspirePlugin)

// A fixture that feeds the pages' outside facts learns which engine runs them.
template<typename Fixture>
void attachFixture(Fixture &fixture, QQmlEngine &engine)
{
    if constexpr (requires { fixture.attach(engine); })
        fixture.attach(engine);
}

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        _fixture = std::make_unique<LK_QUICK_FIXTURE>();
        qmlRegisterSingletonInstance("LarkspireTest", 1, 0, LK_QUICK_FIXTURE_NAME, _fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        _fixture->reset();
        // Where the Larkspire module's files live inside the executable.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        lk::QmlAppState::attach(*engine, &_fixture->state());
        attachFixture(*_fixture, *engine);
    }
    // The state goes before the application object does (it removes Qt's translations).
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<LK_QUICK_FIXTURE> _fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(LK_QUICK_TEST_NAME, Setup)

#include "quick_test_main.moc"
