#pragma once
// The speed of a transfer over the last few seconds, and the time left at that speed, for
// the progress displays. Recent samples only, so a pause or a faster stretch shows soon.
#include "core/clock.h"
#include <QList>
#include <optional>
#include <utility>

namespace lk {

class RateMeter {
public:
    explicit RateMeter(const Clock &clock);
    // `bytes` done so far in total (never decreasing).
    void record(qint64 bytes);
    // Bytes per second, once enough time has passed to say.
    std::optional<double> bytesPerSecond() const;
    // Seconds left for `remaining` bytes at the current speed.
    std::optional<qint64> secondsLeft(qint64 remaining) const;

private:
    const Clock *_clock;
    qint64 _startMs;
    QList<std::pair<qint64, qint64>> _samples; // (ms since start, bytes)
};

} // namespace lk
