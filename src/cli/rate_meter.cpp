#include "cli/rate_meter.h"
#include "core/formatting.h"
#include <cmath>

namespace lk::cli {

QString formatSpeed(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond)
        return {};
    return formatBytes(qint64(std::llround(*bytesPerSecond))) + QStringLiteral("/s");
}

} // namespace lk::cli
