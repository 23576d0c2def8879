#include "ui/qml_app_state.h"
#include <QQmlEngine>

namespace lk {

static constexpr const char *kStateProperty = "_lkAppState";

void QmlAppState::attach(QQmlEngine &engine, AppState *state)
{
    engine.setProperty(kStateProperty, QVariant::fromValue(state));
}

AppState *QmlAppState::of(const QQmlEngine &engine)
{
    return engine.property(kStateProperty).value<AppState *>();
}

AppState *QmlAppState::of(const QObject *object)
{
    const QQmlEngine *engine = qmlEngine(object);
    return engine ? of(*engine) : nullptr;
}

AppState *QmlAppState::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    AppState *state = of(*qmlEngine);
    if (!state)
        qFatal("AppState used by QML before QmlAppState::attach()");
    // main owns it; the engine must never delete it.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

} // namespace lk
