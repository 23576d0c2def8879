/*
 * Defines the update feature's two notifiers together with a local runDetached, which awaits a
 * task no caller awaits and logs what it throws under lcUpdate. PendingUpdateNotifier holds the
 * pending update and is filled by a single-shot QTimer that calls refresh after the given delay.
 * AutoUpdateToggleNotifier mirrors the stored switch. Both reach the preferences only through the
 * shared UpdateChecker.
 */
#include "update/update_state.h"
#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace lk {

namespace {

// Runs an operation that QML started and nobody awaits: its failure ends here.
QCoro::Task<void> runDetached(QCoro::Task<void> task, const char *what)
{
    try {
        // Callers discard the returned task, so anything the awaited task throws must be caught
        // here or it would be lost without a log.
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcUpdate) << what << "failed:" << errorText(e);
    } catch (...) {
        qCWarning(lcUpdate) << what << "failed";
    }
}

} // namespace

PendingUpdateNotifier::PendingUpdateNotifier(std::shared_ptr<UpdateChecker> checker,
                                             std::chrono::milliseconds firstCheckDelay, QObject *parent)
    : StateNotifier(std::nullopt, parent), _checker(std::move(checker))
{
    _scheduleAutoCheck(firstCheckDelay);
}

void PendingUpdateNotifier::_scheduleAutoCheck(std::chrono::milliseconds delay)
{
    // Single-shot: the timer checks once per notifier, and later checks come only from refresh or
    // forceRefresh.
    _firstCheck.setSingleShot(true);
    _firstCheck.setInterval(delay);
    connect(&_firstCheck, &QTimer::timeout, this, &PendingUpdateNotifier::refresh);
    _firstCheck.start();
}

void PendingUpdateNotifier::dispose()
{
    _disposed = true;
    // A notifier disposed before the delay runs out never checks on its own.
    _firstCheck.stop();
}

QCoro::Task<void> PendingUpdateNotifier::_refresh(bool evenIfDisposed)
{
    // Both the checker and this notifier may be let go while the check runs: keep the
    // former alive and only look at the latter through the guard.
    const std::shared_ptr<UpdateChecker> checker = _checker;
    const QPointer<PendingUpdateNotifier> self(this);
    std::optional<UpdateStatus> result = co_await checker->autoCheck();
    // forceRefresh passes true, so turning the switch on still updates a disposed notifier's state
    // while the object lives.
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
    // The pending value is copied first, and dismissUpdate may throw before the state is cleared,
    // leaving the banner shown.
    if (const std::optional<UpdateStatus> pending = state()) {
        _checker->dismissUpdate(pending->manifest);
        setState(std::nullopt);
    }
    co_return;
}

void PendingUpdateNotifier::refresh()
{
    runDetached(refreshAsync(), "automatic update check");
}

void PendingUpdateNotifier::forceRefresh()
{
    runDetached(forceRefreshAsync(), "automatic update check");
}

void PendingUpdateNotifier::dismissCurrent()
{
    runDetached(dismissCurrentAsync(), "skipping the update");
}

void PendingUpdateNotifier::clear()
{
    setState(std::nullopt);
}

AutoUpdateToggleNotifier::AutoUpdateToggleNotifier(std::shared_ptr<UpdateChecker> checker, QObject *parent)
    : StateNotifier(true, parent), _checker(std::move(checker))
{
    _hydrate();
}

void AutoUpdateToggleNotifier::_hydrate()
{
    try {
        // If the read throws, the state keeps the true given to the constructor.
        setState(_checker->isAutoCheckEnabled());
    } catch (const std::exception &e) {
        // The switch keeps its default; the automatic check reads the store itself.
        qCWarning(lcUpdate) << "reading the automatic-check switch failed:" << errorText(e);
    }
}

QCoro::Task<void> AutoUpdateToggleNotifier::setAsync(bool enabled)
{
    setState(enabled);
    _checker->setAutoCheckEnabled(enabled);
    co_return;
}

void AutoUpdateToggleNotifier::set(bool enabled)
{
    runDetached(setAsync(enabled), "storing the automatic-check switch");
}

} // namespace lk
