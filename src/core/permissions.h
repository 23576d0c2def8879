#pragma once
// The gate discovery passes before it runs: on platforms that guard the local network
// with a runtime permission this asks for it; this desktop build needs none.
#include "core/errors.h"
#include <qcorotask.h>

namespace lk {

// True when discovery may run; false when the user refused what it needs.
QCoro::Task<bool> ensureDiscoveryPermissions();

// The user refused the permission discovery needs. Recognised by its type.
class DiscoveryPermissionDenied : public Error {
public:
    DiscoveryPermissionDenied() : Error(QStringLiteral("Nearby device permission denied")) {}
};

} // namespace lk
