#pragma once
// The persisted on/off switch of the automatic update check, shown at once and stored
// through the UpdateChecker.
#include "state/provider.h"
#include "update/update_checker.h"
#include <memory>
#include <qcorotask.h>

namespace lk {

class AutoUpdateToggleNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    // True until the stored choice has been read, which happens during construction.
    explicit AutoUpdateToggleNotifier(std::shared_ptr<UpdateChecker> checker, QObject *parent = nullptr);

    // For QML: shows `enabled` at once and persists it; a failed write is logged.
    Q_INVOKABLE void set(bool enabled);
    // Shows `enabled` at once, completes when it is stored; throws when storing fails.
    QCoro::Task<void> setAsync(bool enabled);

private:
    void _hydrate();
    std::shared_ptr<UpdateChecker> _checker;
};

} // namespace lk
