#pragma once
// The records of incoming transfers, newest first, as the receive server updates them.
#include "core/transfer_session.h"
#include "state/provider.h"
#include <QList>

namespace lk {

class TransfersNotifier : public StateNotifier<QList<TransferSession>> {
    Q_OBJECT
public:
    explicit TransfersNotifier(QObject *parent = nullptr) : StateNotifier({}, parent) {}
    // Replaces the record with the same session id in place, or puts the new one first.
    void upsert(const TransferSession &session);
    // Replaces the record's transferredBytes in place; unknown ids change nothing.
    void updateProgress(const QString &sessionId, qint64 transferredBytes);
};

} // namespace lk
