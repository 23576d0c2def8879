#include "transfer/incoming_requests_notifier.h"

namespace lk {

IncomingRequestPtr IncomingRequestsNotifier::enqueue(const LkDevice &device, const QList<FileEntry> &files)
{
    auto request = std::make_shared<IncomingRequest>(device, files);
    QList<IncomingRequestPtr> next = state();
    next.append(request);
    setState(std::move(next));
    return request;
}

void IncomingRequestsNotifier::resolve(const IncomingRequestPtr &request, PrepareDecision decision)
{
    if (request->_completer->complete(decision))
        Q_EMIT request->answeredChanged();
    _remove(request);
}

void IncomingRequestsNotifier::withdraw(const IncomingRequestPtr &request)
{
    if (request->isAnswered())
        return;
    request->_withdrawn = true;
    request->_completer->complete(PrepareDecision::reject);
    Q_EMIT request->withdrawnChanged();
    Q_EMIT request->answeredChanged();
    _remove(request);
}

void IncomingRequestsNotifier::_remove(const IncomingRequestPtr &request)
{
    QList<IncomingRequestPtr> next;
    next.reserve(state().size());
    for (const IncomingRequestPtr &r : state())
        if (r != request)
            next.append(r);
    setState(std::move(next));
}

void IncomingRequestsNotifier::resolve(QObject *request, int decision)
{
    for (const IncomingRequestPtr &r : state()) {
        if (r.get() == request) {
            resolve(r, decision == 0 ? PrepareDecision::accept : PrepareDecision::reject);
            return;
        }
    }
    // No longer queued: still complete it if unanswered; the list stays as it was.
    if (auto *r = qobject_cast<IncomingRequest *>(request))
        if (r->_completer->complete(decision == 0 ? PrepareDecision::accept : PrepareDecision::reject))
            Q_EMIT r->answeredChanged();
    setState(state());
}

} // namespace lk
