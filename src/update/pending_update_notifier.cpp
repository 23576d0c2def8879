/*
 * Holds the pending update the banner shows, which starts absent. A clock timer started in the
 * constructor calls refresh after the delay. refresh and forceRefresh take the result of the
 * checker's autoCheck. dismissCurrent records the shown release as skipped and clears it. The
 * Q_INVOKABLE wrappers hand each task to runDetached, which logs failures. dispose stops the timer
 * and makes plain refreshes drop their results.
 */
#include "update/pending_update_notifier.h"
#include "core/detached.h"
#include "core/logging.h"
#include <QPointer>

namespace lk {

PendingUpdateNotifier::PendingUpdateNotifier(std::shared_ptr<UpdateChecker> checker, Clock &clock,
                                             std::chrono::milliseconds firstCheckDelay, QObject *parent)
    : StateNotifier(std::nullopt, parent), _checker(std::move(checker)), _firstCheck(clock)
{
    _scheduleAutoCheck(firstCheckDelay);
}

void PendingUpdateNotifier::_scheduleAutoCheck(std::chrono::milliseconds delay)
{
    // Only the constructor calls this, so the timeout is connected once per notifier.
    connect(&_firstCheck, &ClockTimer::timeout, this, &PendingUpdateNotifier::refresh);
    _firstCheck.start(delay);
}

void PendingUpdateNotifier::dispose()
{
    _disposed = true;
    _firstCheck.stop();
}

QCoro::Task<void> PendingUpdateNotifier::_refresh(bool evenIfDisposed)
{
    // Both the checker and this notifier may be let go while the check runs: keep the
    // former alive and only look at the latter through the guard.
    const std::shared_ptr<UpdateChecker> checker = _checker;
    const QPointer<PendingUpdateNotifier> self(this);
    // While this waits, the notifier may be disposed or destroyed; the check below drops the
    // result in either case, but forceRefresh still takes it after a dispose.
    std::optional<UpdateStatus> result = co_await checker->autoCheck();
    if (!self || (self->_disposed && !evenIfDisposed))
        co_return;
    self->setState(std::move(result));
}

QCoro::Task<void> PendingUpdateNotifier::refreshAsync()
{
    return _refresh(false);
}

QCoro::Task<void> PendingUpdateNotifier::forceRefreshAsync()
{
    return _refresh(true);
}

QCoro::Task<void> PendingUpdateNotifier::dismissCurrentAsync()
{
    // The pending value is copied before dismissUpdate; if that call throws, the state is left as
    // it was.
    if (const std::optional<UpdateStatus> pending = state()) {
        _checker->dismissUpdate(pending->manifest);
        setState(std::nullopt);
    }
    co_return;
}

void PendingUpdateNotifier::refresh()
{
    runDetached(lcUpdate(), refreshAsync(), "automatic update check");
}

void PendingUpdateNotifier::forceRefresh()
{
    runDetached(lcUpdate(), forceRefreshAsync(), "automatic update check");
}

void PendingUpdateNotifier::dismissCurrent()
{
    runDetached(lcUpdate(), dismissCurrentAsync(), "skipping the update");
}

void PendingUpdateNotifier::clear()
{
    setState(std::nullopt);
}

} // namespace lk
