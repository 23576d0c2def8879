#pragma once
// Time as the system sees it, behind an interface so tests can move it by hand: both its
// readings and the timers that run on it.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace lk {

class ClockTimer;

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in milliseconds since the Unix epoch (for stored timestamps).
    virtual qint64 nowMs() const = 0;
    // A monotonic reading in milliseconds (for timers and expiry); only differences count.
    virtual qint64 monotonicMs() const = 0;
    // The same reading in nanoseconds, for short durations.
    virtual qint64 monotonicNs() const { return monotonicMs() * 1'000'000; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Called by ClockTimer. The system clock leaves its timers to the event loop; a clock
    // moved by hand keeps them and calls ClockTimer::expire() when it passes their time.
    virtual void armTimer(ClockTimer &timer, qint64 delayMs);
    virtual void disarmTimer(ClockTimer &timer);
};

// A single-shot timer that runs on a Clock.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);
    ~ClockTimer() override;
    // (Re)starts the timer: timeout() once, `delay` from now by the clock.
    void start(std::chrono::milliseconds delay);
    void stop();
    bool isActive() const { return _active; }
    // The clock's time for this timer has come.
    void expire();

Q_SIGNALS:
    void timeout();

private:
    friend class Clock;
    Clock &_clock;
    QTimer _eventLoopTimer;
    bool _active = false;
};

class SystemClock final : public Clock {
public:
    SystemClock() { _started.start(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return _started.elapsed(); }
    qint64 monotonicNs() const override { return _started.nsecsElapsed(); }
    static SystemClock &instance();

private:
    QElapsedTimer _started;
};

} // namespace lk
