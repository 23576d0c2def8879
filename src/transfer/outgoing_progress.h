#pragma once
// The running figures of one send for the screens: bytes done of the accepted files, the
// current file and its own count, the smoothed rate and the time left. Reports arrive per
// written piece (thousands a second on a fast link) and cost a few stores each; listeners
// hear changed() at most every kIntervalMs, and once more with the last figures.
#include "core/clock.h"
#include "core/protocol.h"
#include "core/rate_meter.h"
#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

namespace lk {

class OutgoingProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 100;

    explicit OutgoingProgress(Clock &clock, QObject *parent = nullptr);

    // Starts counting over for the files the peer accepted, in sending order.
    void start(const QList<FileEntry> &accepted);
    // The running count of one file; unknown ids are ignored.
    void report(const QString &fileId, qint64 sent);
    // Publishes what is pending now (the send ended).
    void flush();

    qint64 doneBytes() const { return _done; }
    qint64 totalBytes() const { return _total; }
    // The file being sent: -1 before the first report.
    int currentIndex() const { return _current; }
    QString currentName() const;
    qint64 currentDone() const;
    qint64 currentSize() const;
    std::optional<double> bytesPerSecond() const { return _meter.bytesPerSecond(); }
    std::optional<qint64> secondsLeft() const { return _meter.secondsLeft(_total - _done); }

Q_SIGNALS:
    void changed();

private:
    void _publish();

    Clock &_clock;
    RateMeter _meter;
    ClockTimer _throttle;
    QList<FileEntry> _files;
    QList<qint64> _sent;
    QHash<QString, int> _indexById;
    qint64 _done = 0;
    qint64 _total = 0;
    int _current = -1;
    bool _pending = false;
};

} // namespace lk
