#pragma once
// The records of incoming transfers, newest first, as the receive server updates them.
#include "core/transfer_session.h"
#include "state/provider.h"
#include <QList>
#include <functional>

namespace lk {

class TransfersNotifier : public StateNotifier<QList<TransferSession>> {
    Q_OBJECT
public:
    explicit TransfersNotifier(QObject *parent = nullptr) : StateNotifier({}, parent) {}
    // Replaces the record with the same session id in place, or puts the new one first.
    void upsert(const TransferSession &session);
    // Replaces the record's transferredBytes in place; unknown ids change nothing.
    void updateProgress(const QString &sessionId, qint64 transferredBytes);

    // What the last change did, record by record, without a lookup: `onStatus` for a new
    // record or one whose status changed, `onProgress` for one whose count of bytes moved.
    void forEachChange(const std::function<void(const TransferSession &)> &onStatus,
                       const std::function<void(const TransferSession &)> &onProgress) const;
};

} // namespace lk
