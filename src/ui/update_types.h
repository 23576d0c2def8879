#pragma once
// Lets QML read an update check's outcome (the pending update, a manual check's result)
// as a value with named properties.
#include "update/update_checker.h"
#include <QtQml/qqml.h>

namespace lk {

struct QmlUpdateStatus {
    Q_GADGET
    QML_FOREIGN(lk::UpdateStatus)
    QML_VALUE_TYPE(updateStatus)
};

} // namespace lk
