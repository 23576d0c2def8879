#include "transfer/outgoing_progress.h"

namespace lk {

OutgoingProgress::OutgoingProgress(Clock &clock, QObject *parent)
    : QObject(parent), _clock(clock), _meter(clock), _throttle(clock)
{
    connect(&_throttle, &ClockTimer::timeout, this, [this] {
        // Quiet for a whole interval: the next report publishes at once again.
        if (_pending)
            _publish();
    });
}

void OutgoingProgress::start(const QList<FileEntry> &accepted)
{
    _files = accepted;
    _sent = QList<qint64>(accepted.size(), 0);
    _indexById.clear();
    _total = 0;
    for (int i = 0; i < accepted.size(); ++i) {
        _indexById.insert(accepted[i].id, i);
        _total += accepted[i].size;
    }
    _done = 0;
    _current = -1;
    _meter = RateMeter(_clock);
    // Published without arming the throttle: the first bytes show at once.
    _pending = false;
    _throttle.stop();
    Q_EMIT changed();
}

void OutgoingProgress::report(const QString &fileId, qint64 sent)
{
    const auto found = _indexById.constFind(fileId);
    if (found == _indexById.constEnd())
        return;
    const int index = *found;
    _done += sent - _sent[index];
    _sent[index] = sent;
    _current = index;
    _pending = true;
    if (!_throttle.isActive())
        _publish();
}

void OutgoingProgress::flush()
{
    if (_pending)
        _publish();
}

void OutgoingProgress::_publish()
{
    _pending = false;
    _meter.record(_done);
    _throttle.start(std::chrono::milliseconds(kIntervalMs));
    Q_EMIT changed();
}

QString OutgoingProgress::currentName() const
{
    return _current >= 0 ? _files[_current].name : QString();
}

qint64 OutgoingProgress::currentDone() const
{
    return _current >= 0 ? _sent[_current] : 0;
}

qint64 OutgoingProgress::currentSize() const
{
    return _current >= 0 ? _files[_current].size : 0;
}

} // namespace lk
