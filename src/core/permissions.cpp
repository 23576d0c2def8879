#include "core/permissions.h"

namespace lk {

QCoro::Task<bool> ensureDiscoveryPermissions()
{
    // Desktop systems ask for nothing before multicast DNS is used.
    co_return true;
}

} // namespace lk
