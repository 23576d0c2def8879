#pragma once
// Gives QML the one AppState that main (or a test) built, as the singleton `AppState` of
// the Larkspire module. The instance is attached to the engine before any QML loads, so
// two engines in one process (tests) can each have their own container.
#include "app_state/app_state.h"
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace lk {

struct QmlAppState {
    Q_GADGET
    QML_FOREIGN(lk::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON
public:
    // Makes `state` the singleton of `engine`; call before the first QML file loads.
    // The state must outlive the engine.
    static void attach(QQmlEngine &engine, AppState *state);
    static AppState *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // The state attached to `engine`, or null.
    static AppState *of(const QQmlEngine &engine);
    // The state of the engine that created `object` (a QML element), or null.
    static AppState *of(const QObject *object);
};

} // namespace lk
