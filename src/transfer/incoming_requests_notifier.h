#pragma once
// The offers waiting for the user's decision, in arrival order; answering or withdrawing
// one takes it off the list.
#include "state/provider.h"
#include "transfer/incoming_request.h"
#include <QList>

namespace lk {

class IncomingRequestsNotifier : public StateNotifier<QList<IncomingRequestPtr>> {
    Q_OBJECT
public:
    explicit IncomingRequestsNotifier(QObject *parent = nullptr) : StateNotifier({}, parent) {}
    IncomingRequestPtr enqueue(const LkDevice &device, const QList<FileEntry> &files);
    // Completes the request if still unanswered, then removes it from the list.
    void resolve(const IncomingRequestPtr &request, PrepareDecision decision);
    // For QML: `request` is an element of the state, decision 0 accept, 1 reject.
    Q_INVOKABLE void resolve(QObject *request, int decision);
    // The sender stopped waiting: an unanswered request is marked withdrawn, completed
    // as declined (so its waiter ends) and removed from the list. Answered ones stay as
    // they are.
    void withdraw(const IncomingRequestPtr &request);

private:
    void _remove(const IncomingRequestPtr &request);
};

} // namespace lk
