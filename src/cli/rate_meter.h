#pragma once
// Speeds and durations as the progress lines print them.
#include "core/formatting.h"
#include "core/rate_meter.h"
#include <QString>
#include <optional>

namespace lk::cli {

using RateMeter = lk::RateMeter;

// "850 MB/s"; "" while unknown.
QString formatSpeed(std::optional<double> bytesPerSecond);

} // namespace lk::cli
