/*
 * Keeps the automatic-check switch as observable state. The constructor fills it from the
 * checker's stored value. set and setAsync show the new value first and then write it through the
 * checker.
 */
#include "update/auto_update_toggle_notifier.h"
#include "core/detached.h"
#include "core/logging.h"

namespace lk {

AutoUpdateToggleNotifier::AutoUpdateToggleNotifier(std::shared_ptr<UpdateChecker> checker, QObject *parent)
    : StateNotifier(true, parent), _checker(std::move(checker))
{
    _hydrate();
}

void AutoUpdateToggleNotifier::_hydrate()
{
    try {
        setState(_checker->isAutoCheckEnabled());
    } catch (const std::exception &e) {
        // The switch keeps its default; the automatic check reads the store itself.
        qCWarning(lcUpdate) << "reading the automatic-check switch failed:" << errorText(e);
    }
}

QCoro::Task<void> AutoUpdateToggleNotifier::setAsync(bool enabled)
{
    // The state changes before the write, so if setAutoCheckEnabled throws, the new value stays
    // shown while the store keeps the old one.
    setState(enabled);
    _checker->setAutoCheckEnabled(enabled);
    co_return;
}

void AutoUpdateToggleNotifier::set(bool enabled)
{
    runDetached(lcUpdate(), setAsync(enabled), "storing the automatic-check switch");
}

} // namespace lk
