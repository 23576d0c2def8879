#include "core/clock.h"

namespace lk {

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace lk
