#include "core/rate_meter.h"
#include <cmath>

namespace lk {

namespace {
constexpr qint64 kWindowMs = 3000;
constexpr qint64 kMinSpanMs = 250;
} // namespace

RateMeter::RateMeter(const Clock &clock) : _clock(&clock), _startMs(clock.monotonicMs())
{
    _samples.append({0, 0});
}

void RateMeter::record(qint64 bytes)
{
    const qint64 now = _clock->monotonicMs() - _startMs;
    if (!_samples.isEmpty() && _samples.last().first == now) {
        _samples.last().second = bytes;
        return;
    }
    _samples.append({now, bytes});
    // Keep one sample older than the window, so the span always covers the whole window.
    while (_samples.size() > 2 && now - _samples.at(1).first >= kWindowMs)
        _samples.removeFirst();
}

std::optional<double> RateMeter::bytesPerSecond() const
{
    if (_samples.size() < 2)
        return std::nullopt;
    const auto &first = _samples.first();
    const auto &last = _samples.last();
    const qint64 span = last.first - first.first;
    if (span < kMinSpanMs)
        return std::nullopt;
    return double(last.second - first.second) * 1000.0 / double(span);
}

std::optional<qint64> RateMeter::secondsLeft(qint64 remaining) const
{
    const auto speed = bytesPerSecond();
    if (!speed || *speed <= 0)
        return std::nullopt;
    return qint64(std::ceil(double(remaining) / *speed));
}

} // namespace lk
