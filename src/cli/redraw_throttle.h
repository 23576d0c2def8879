#pragma once
// How often a progress display may change: a status line redrawn in place at most every
// 100 ms, a plain line (output not a terminal) at most every 5 s.
#include "core/clock.h"
#include <optional>

namespace lk::cli {

class RedrawThrottle {
public:
    static constexpr qint64 kStatusLineMs = 100;
    static constexpr qint64 kPlainLineMs = 5000;

    RedrawThrottle(const Clock &clock, qint64 intervalMs) : _clock(&clock), _intervalMs(intervalMs) {}
    // True when nothing was drawn yet or the interval has passed since the last drawing.
    bool due() const { return !_last || _clock->monotonicMs() - *_last >= _intervalMs; }
    void drawn() { _last = _clock->monotonicMs(); }

private:
    const Clock *_clock;
    qint64 _intervalMs;
    std::optional<qint64> _last;
};

} // namespace lk::cli
