#include "core/clock.h"
#include <limits>

namespace lk {

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

void Clock::armTimer(ClockTimer &timer, qint64 delayMs)
{
    timer._eventLoopTimer.start(int(qBound(qint64(0), delayMs, qint64(std::numeric_limits<int>::max()))));
}

void Clock::disarmTimer(ClockTimer &timer)
{
    timer._eventLoopTimer.stop();
}

ClockTimer::ClockTimer(Clock &clock, QObject *parent) : QObject(parent), _clock(clock)
{
    _eventLoopTimer.setSingleShot(true);
    connect(&_eventLoopTimer, &QTimer::timeout, this, &ClockTimer::expire);
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start(std::chrono::milliseconds delay)
{
    stop();
    _active = true;
    _clock.armTimer(*this, delay.count());
}

void ClockTimer::stop()
{
    if (!_active)
        return;
    _active = false;
    _clock.disarmTimer(*this);
}

void ClockTimer::expire()
{
    if (!_active)
        return;
    _active = false;
    Q_EMIT timeout();
}

} // namespace lk
