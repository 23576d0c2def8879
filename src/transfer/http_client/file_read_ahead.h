#pragma once
// Keeps the reading of a file being sent off the event loop. The sender takes the file's
// bytes from the page cache (sendfile, or a read of the next piece); when they are not
// there, that call waits for the disk, which on a slow or network drive would hold up the
// window for as long. So before each piece the sender asks whether it is in memory, and
// when it is not, a worker thread reads a stretch in while the sender waits without
// blocking anything.
#include <QFutureWatcher>
#include <QObject>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace lk {

class FileReadAhead : public QObject {
    Q_OBJECT
public:
    // How much one fetch reads: pieces after the first are then in memory already.
    static constexpr qint64 kStretch = qint64(8) << 20;

    // `fd` stays the caller's; a fetch reads through a copy of its own, so it may outlive
    // both this object and the caller's descriptor.
    FileReadAhead(int fd, qint64 length, QObject *parent = nullptr);
    ~FileReadAhead() override;
    FileReadAhead(const FileReadAhead &) = delete;
    FileReadAhead &operator=(const FileReadAhead &) = delete;

    // Whether [offset, offset + length) should be fetched before it is read: some page
    // of it is known not to be in memory (where the system cannot tell, none is), and
    // the last fetch did not cover it. Pages that do not stay after a fetch (a sparse
    // file's holes on some systems, a file that shrank) are read where they are, rather
    // than fetched again and again.
    bool wantsFetch(qint64 offset, qint64 length);
    // Reads kStretch bytes from `offset` into memory on a worker thread, then calls
    // `ready` on this object's thread (never after it is gone). One fetch at a time.
    void fetch(qint64 offset, std::function<void()> ready);
    bool isFetching() const { return bool(_ready); }
    // The running fetch, if any, calls nobody when it ends.
    void abandon() { _ready = nullptr; }

private:
    bool _isCached(qint64 offset, qint64 length);

    int _fd;
    qint64 _length;
    void *_map = nullptr;
    std::vector<unsigned char> _pages;
    qint64 _fetchedFrom = 0;
    qint64 _fetchedTo = 0;
    QFutureWatcher<void> _watcher;
    std::function<void()> _ready;
};

} // namespace lk
