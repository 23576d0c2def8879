#include "ui/address_reach_controller.h"
#include "app_state/app_state.h"
#include "app_state/device_reach.h"
#include "core/logging.h"
#include "ui/qml_app_state.h"
#include <QPointer>

namespace lk {

AddressReachController::AddressReachController(QObject *parent) : QObject(parent) {}

AppState *AddressReachController::appState() const
{
    return _state ? _state : QmlAppState::of(this);
}

void AddressReachController::setAppState(AppState *state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT appStateChanged();
}

void AddressReachController::reach(const QString &text)
{
    _run(text, ++_attempt);
}

void AddressReachController::reset()
{
    ++_attempt;
    _setBusy(false);
    _setFailure({});
}

QCoro::Task<void> AddressReachController::_run(QString text, int attempt)
{
    QPointer<AddressReachController> self(this);
    _setFailure({});
    const std::optional<PeerEndpoint> endpoint = parsePeerEndpoint(text);
    if (!endpoint) {
        _setBusy(false);
        _setFailure(QStringLiteral("invalidAddress"));
        co_return;
    }
    AppState *state = appState();
    if (!state) {
        qCWarning(lcState) << "sending to an address without an app state";
        co_return;
    }
    QPointer<AppState> statePointer(state);
    _setBusy(true);
    QString failure;
    LkDevice device;
    try {
        auto reaching = reachDevice(*endpoint, &state->dnsSd(), std::chrono::milliseconds(_limitMs));
        device = co_await std::move(reaching);
    } catch (const ReachError &error) {
        qCInfo(lcState) << "could not reach" << text << ":" << error.text();
        failure = error.failureName();
    }
    if (!self || attempt != self->_attempt)
        co_return;
    self->_setBusy(false);
    if (!failure.isEmpty()) {
        self->_setFailure(failure);
        co_return;
    }
    if (statePointer)
        statePointer->rememberedDevices()->remember(device);
    Q_EMIT self->reached(device);
}

void AddressReachController::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void AddressReachController::_setFailure(const QString &failure)
{
    if (_failure == failure)
        return;
    _failure = failure;
    Q_EMIT failureChanged();
}

} // namespace lk
