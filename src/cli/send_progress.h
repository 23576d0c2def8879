#pragma once
// What `duzi send` shows while files go out. On a terminal: one line redrawn in place, at
// most ten times a second, with the file, its percentage, a bar, the speed and the time
// left. Otherwise: plain lines, one per finished file and one every few seconds for a
// long file, so logs stay readable.
//
// The send client reports progress by file id only; ids are drawn inside the client, so
// the files are matched by their order (and their length, which steps over files that
// report nothing, such as empty ones).
#include "cli/console.h"
#include "cli/rate_meter.h"
#include "cli/redraw_throttle.h"
#include <QList>
#include <QString>

namespace lk::cli {

class SendProgress {
public:
    struct File {
        QString name;
        qint64 size = 0;
    };

    SendProgress(Console &console, QList<File> files, const Clock &clock);

    // The send client's progress callback.
    void report(const QString &fileId, qint64 sent, qint64 length);
    // The send has ended: clears the bar; on success, names the files not reported yet.
    void finish(bool success);

    qint64 totalBytes() const { return _totalBytes; }

private:
    void _startFile(qint64 length);
    void _fileDone(int index);
    void _draw();
    void _printPlain();

    Console &_console;
    QList<File> _files;
    QList<bool> _done;
    qint64 _totalBytes = 0;
    qint64 _bytesBefore = 0; // bytes of the files before the current one
    int _current = -1;
    QString _currentId;
    qint64 _sent = 0;
    qint64 _length = 0;
    RateMeter _meter;
    RedrawThrottle _statusLine;
    RedrawThrottle _plainLine;
};

} // namespace lk::cli
