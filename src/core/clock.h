#pragma once
// Time as the system sees it, behind an interface so tests can move it by hand.
#include <QDateTime>
#include <QElapsedTimer>

namespace lk {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in milliseconds since the Unix epoch (for stored timestamps).
    virtual qint64 nowMs() const = 0;
    // A monotonic reading in milliseconds (for timers and expiry); only differences count.
    virtual qint64 monotonicMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
};

class SystemClock final : public Clock {
public:
    SystemClock() { _started.start(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return _started.elapsed(); }
    static SystemClock &instance();

private:
    QElapsedTimer _started;
};

// A clock that only moves when told to; both readings advance together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000) : _now(startMs) {}
    qint64 nowMs() const override { return _now; }
    qint64 monotonicMs() const override { return _now - _origin; }
    void setNowMs(qint64 ms) { _now = ms; }
    void advance(qint64 ms) { _now += ms; }

private:
    qint64 _now;
    qint64 _origin = _now;
};

} // namespace lk
