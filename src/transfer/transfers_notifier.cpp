#include "transfer/transfers_notifier.h"

namespace lk {

void TransfersNotifier::upsert(const TransferSession &session)
{
    QList<TransferSession> next = state();
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].sessionId == session.sessionId) {
            next[i] = session;
            setState(std::move(next));
            return;
        }
    }
    next.prepend(session);
    setState(std::move(next));
}

void TransfersNotifier::updateProgress(const QString &sessionId, qint64 transferredBytes)
{
    const QList<TransferSession> &current = state();
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].sessionId == sessionId) {
            QList<TransferSession> next = current;
            next[i] = current[i].copyWith(transferredBytes);
            setState(std::move(next));
            return;
        }
    }
}

} // namespace lk
