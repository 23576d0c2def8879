#pragma once
// The pending update the banner announces: checked once, shortly after creation, and
// again when the user turns the automatic check on. Every gate (configuration, switch,
// interval, skipped release) is the UpdateChecker's autoCheck's.
#include "core/clock.h"
#include "state/provider.h"
#include "update/update_checker.h"
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace lk {

class PendingUpdateNotifier : public StateNotifier<std::optional<UpdateStatus>> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstCheckDelay{3000};

    // Absent at first; the one automatic refresh runs `firstCheckDelay` later by `clock`.
    PendingUpdateNotifier(std::shared_ptr<UpdateChecker> checker, Clock &clock,
                          std::chrono::milliseconds firstCheckDelay = kFirstCheckDelay, QObject *parent = nullptr);

    // For QML: each runs the operation below to its end on its own; a failure is logged
    // and leaves the state as it was.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void forceRefresh();
    Q_INVOKABLE void dismissCurrent();
    // Forgets the pending update for this run; nothing is persisted.
    Q_INVOKABLE void clear();

    // Runs autoCheck and, unless the notifier was disposed meanwhile, takes its result.
    QCoro::Task<void> refreshAsync();
    // The same gates and the same outcome; what turning the switch on calls.
    QCoro::Task<void> forceRefreshAsync();
    // Records the pending release as skipped, then clears it; nothing when none is pending.
    QCoro::Task<void> dismissCurrentAsync();

    // Called by the owner when the notifier is discarded: a check still running will not
    // touch the state, and the first check is not run any more.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    void _scheduleAutoCheck(std::chrono::milliseconds delay);
    QCoro::Task<void> _refresh(bool evenIfDisposed);

    std::shared_ptr<UpdateChecker> _checker;
    ClockTimer _firstCheck;
    bool _disposed = false;
};

} // namespace lk
