#pragma once
// A clock that only moves when told to; both readings advance together, and the timers
// on it fire, in deadline order, as it passes their time.
#include "core/clock.h"
#include <QList>
#include <utility>

namespace lk {

class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000) : _now(startMs) {}
    qint64 nowMs() const override { return _now; }
    qint64 monotonicMs() const override { return _now - _origin; }
    void setNowMs(qint64 ms) { _now = ms; }
    void advance(qint64 ms)
    {
        const qint64 target = _now + ms;
        // A timer fired here may start others; each sees the clock at its own deadline.
        for (int guard = 0; guard < 1'000'000; ++guard) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < _timers.size(); ++i)
                if (_timers[i].first <= target && (next < 0 || _timers[i].first < _timers[next].first))
                    next = i;
            if (next < 0)
                break;
            auto [deadline, timer] = _timers.takeAt(next);
            _now = qMax(_now, deadline);
            timer->expire();
        }
        _now = target;
    }

    void armTimer(ClockTimer &timer, qint64 delayMs) override { _timers.append({_now + delayMs, &timer}); }
    void disarmTimer(ClockTimer &timer) override
    {
        _timers.removeIf([&](const auto &entry) { return entry.second == &timer; });
    }

private:
    qint64 _now;
    qint64 _origin = _now;
    QList<std::pair<qint64, ClockTimer *>> _timers;
};

} // namespace lk
