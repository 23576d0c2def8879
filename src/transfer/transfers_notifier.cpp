#include "transfer/transfers_notifier.h"

namespace lk {

TransfersNotifier::TransfersNotifier(Clock *clock, QObject *parent)
    : StateNotifier({}, parent), _clock(clock ? clock : &SystemClock::instance())
{
}

void TransfersNotifier::upsert(const TransferSession &given)
{
    TransferSession session = given;
    if (session.isFinished() && session.endedAtMs == 0)
        session.endedAtMs = _clock->nowMs();
    if (session.isFinished())
        session.bytesPerSecond = -1;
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

void TransfersNotifier::forEachChange(const std::function<void(const TransferSession &)> &onStatus,
                                      const std::function<void(const TransferSession &)> &onProgress) const
{
    const QList<TransferSession> &now = state();
    const QList<TransferSession> &before = previousState();
    // A new record goes first and others are replaced in place, so the records that were
    // there before are the last ones now, in the same order.
    const qsizetype added = now.size() - before.size();
    for (qsizetype i = 0; i < now.size(); ++i) {
        const TransferSession &session = now.at(i);
        if (i < added || added < 0) {
            onStatus(session);
            continue;
        }
        const TransferSession &old = before.at(i - added);
        if (old.sessionId != session.sessionId || old.status != session.status)
            onStatus(session);
        else if (old.transferredBytes != session.transferredBytes && onProgress)
            onProgress(session);
    }
}

void TransfersNotifier::clearFinished()
{
    QList<TransferSession> next = state();
    if (next.removeIf([](const TransferSession &s) { return s.isFinished(); }) > 0)
        setState(std::move(next));
}

void TransfersNotifier::updateProgress(const QString &sessionId, qint64 transferredBytes, double bytesPerSecond)
{
    const QList<TransferSession> &current = state();
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].sessionId == sessionId) {
            QList<TransferSession> next = current;
            next[i] = current[i].copyWith(transferredBytes, bytesPerSecond);
            setState(std::move(next));
            return;
        }
    }
}

} // namespace lk
