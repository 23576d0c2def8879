#include "ui/receive_prompt_queue.h"

namespace lk {

ReceivePromptQueue::ReceivePromptQueue(QObject *parent) : QObject(parent) {}

ReceivePromptQueue::~ReceivePromptQueue()
{
    // Its own answer must not reach back into a half-destroyed queue.
    disconnect(_stateConnection);
    disconnect(_withdrawnConnection);
    // A prompt that goes away with the window counts as declined.
    if (_current && !_current->isAnswered() && _notifier)
        _notifier->resolve(_current, PrepareDecision::reject);
}

void ReceivePromptQueue::setNotifier(IncomingRequestsNotifier *notifier)
{
    if (notifier == _notifier)
        return;
    disconnect(_stateConnection);
    _notifier = notifier;
    if (notifier)
        _stateConnection = connect(notifier, &Notifier::stateChanged, this, &ReceivePromptQueue::_advance);
    Q_EMIT notifierChanged();
    _advance();
}

void ReceivePromptQueue::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    Q_EMIT activeChanged();
    _advance();
}

void ReceivePromptQueue::componentComplete()
{
    _completed = true;
    _advance();
}

void ReceivePromptQueue::answer(QmlDecision::Value decision)
{
    if (!_current)
        return;
    // Resolved while still current, so the change of the store it causes does not make
    // the next offer current inside the closing of this one's prompt.
    if (_notifier)
        _notifier->resolve(_current, decision == QmlDecision::Accept ? PrepareDecision::accept : PrepareDecision::reject);
    disconnect(_withdrawnConnection);
    _current.reset();
    Q_EMIT currentChanged();
    if (_anyWaiting())
        QMetaObject::invokeMethod(this, &ReceivePromptQueue::_advance, Qt::QueuedConnection);
}

bool ReceivePromptQueue::_anyWaiting() const
{
    if (!_notifier)
        return false;
    for (const IncomingRequestPtr &request : _notifier->state())
        if (request && !request->isAnswered())
            return true;
    return false;
}

void ReceivePromptQueue::_advance()
{
    if (_current || !_active || !_completed || !_notifier)
        return;
    for (const IncomingRequestPtr &request : _notifier->state()) {
        if (!request || request->isAnswered())
            continue;
        _current = request;
        IncomingRequest *shown = request.get();
        _withdrawnConnection = connect(shown, &IncomingRequest::withdrawnChanged, this, [this, shown] {
            if (_current.get() == shown)
                Q_EMIT currentWithdrawn(shown);
        });
        Q_EMIT currentChanged();
        return;
    }
}

} // namespace lk
