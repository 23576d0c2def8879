#pragma once
// The records of transfers both ways, newest first, as the receive server and the sends
// update them; finished ones get the time they ended.
#include "core/clock.h"
#include "core/transfer_session.h"
#include "state/provider.h"
#include <QList>
#include <functional>

namespace lk {

class TransfersNotifier : public StateNotifier<QList<TransferSession>> {
    Q_OBJECT
public:
    // `clock` stamps the end of records (the system clock when null).
    explicit TransfersNotifier(Clock *clock = nullptr, QObject *parent = nullptr);
    // Replaces the record with the same session id in place, or puts the new one first. A
    // record that finishes without an end time gets the clock's now.
    void upsert(const TransferSession &session);
    // Replaces the record's transferredBytes (and rate) in place; unknown ids change nothing.
    void updateProgress(const QString &sessionId, qint64 transferredBytes, double bytesPerSecond = -1);
    // The whole list at once (a history read at start).
    void restore(QList<TransferSession> records) { setState(std::move(records)); }
    // Drops every finished record; running ones stay.
    Q_INVOKABLE void clearFinished();

    // What the last change did, record by record, without a lookup: `onStatus` for a new
    // record or one whose status changed, `onProgress` for one whose count of bytes moved.
    void forEachChange(const std::function<void(const TransferSession &)> &onStatus,
                       const std::function<void(const TransferSession &)> &onProgress) const;

private:
    Clock *_clock;
};

} // namespace lk
