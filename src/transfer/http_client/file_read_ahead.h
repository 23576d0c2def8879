#pragma once
// Keeps the reading of a file being sent off the event loop. The sender takes the file's
// bytes from the page cache (sendfile, or a read of the next piece); when they are not
// there, that call waits for the drive, which on a slow or network drive would hold up
// the window for as long. So before each piece the sender asks whether it is in memory;
// when it is not, a worker thread reads a stretch in while the sender waits without
// blocking anything. While one stretch goes out, the next is read in ahead, so a fast
// drive keeps pace with the network.
#include <QFutureWatcher>
#include <QObject>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace lk {

class FileReadAhead : public QObject {
    Q_OBJECT
public:
    // How far ahead of the sender the file is read in.
    static constexpr qint64 kStretch = qint64(8) << 20;

    // `fd` stays the caller's; a read-in goes through a copy of its own, so it may
    // outlive both this object and the caller's descriptor. `label` names the file in
    // the log.
    FileReadAhead(int fd, qint64 length, QString label, QObject *parent = nullptr);
    ~FileReadAhead() override;
    FileReadAhead(const FileReadAhead &) = delete;
    FileReadAhead &operator=(const FileReadAhead &) = delete;

    // Whether [offset, offset + length) can be read now without waiting for the drive:
    // it is in memory (or the system cannot tell), or a read-in already covered it (pages
    // that do not stay, such as a sparse file's holes, are then read where they are).
    // When not, a read-in is running or starts, and `resume` is called on this object's
    // thread once it has ended; never after abandon() or the object's end.
    bool readyFor(qint64 offset, qint64 length, std::function<void()> resume);
    // Nobody is called when the running read-in ends.
    void abandon() { _resume = nullptr; }

private:
    bool _isCached(qint64 offset, qint64 length);
    void _readIn(qint64 offset, qint64 length);

    int _fd;
    qint64 _length;
    QString _label;
    void *_map = nullptr;
    std::vector<unsigned char> _pages;
    // The stretch read in (or found in memory) last, and whether its read-in still runs.
    qint64 _knownFrom = 0;
    qint64 _knownTo = 0;
    bool _reading = false;
    QFutureWatcher<void> _watcher;
    std::function<void()> _resume;
};

} // namespace lk
