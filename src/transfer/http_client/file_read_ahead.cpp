#include "transfer/http_client/file_read_ahead.h"
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <memory>
#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lk {

namespace {

// Its own pool: a slow disk must not hold up the threads the rest of the process shares.
// Never destroyed: a read still waiting for a slow disk must not hold up the exit.
QThreadPool &readers()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

} // namespace

FileReadAhead::FileReadAhead(int fd, qint64 length, QObject *parent) : QObject(parent), _fd(fd), _length(length)
{
#ifdef __linux__
    // Mapped only to ask which pages are in memory: never touched, so it reads nothing
    // and costs no memory.
    if (length > 0) {
        void *map = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            _map = map;
    }
#endif
    connect(&_watcher, &QFutureWatcher<void>::finished, this, [this] {
        if (auto ready = std::exchange(_ready, nullptr))
            ready();
    });
}

FileReadAhead::~FileReadAhead()
{
#ifdef __linux__
    if (_map)
        ::munmap(_map, size_t(_length));
#endif
}

bool FileReadAhead::wantsFetch(qint64 offset, qint64 length)
{
    if (offset >= _fetchedFrom && offset + length <= _fetchedTo)
        return false;
    return !_isCached(offset, length);
}

bool FileReadAhead::_isCached(qint64 offset, qint64 length)
{
#ifdef __linux__
    if (!_map)
        return true;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 start = offset - offset % page;
    const qint64 end = std::min(offset + length, _length);
    if (end <= start)
        return true;
    _pages.resize(size_t((end - start + page - 1) / page));
    if (::mincore(static_cast<char *>(_map) + start, size_t(end - start), _pages.data()) != 0)
        return true;
    return std::all_of(_pages.begin(), _pages.end(), [](unsigned char p) { return p & 1; });
#else
    Q_UNUSED(offset)
    Q_UNUSED(length)
    return true;
#endif
}

void FileReadAhead::fetch(qint64 offset, std::function<void()> ready)
{
    Q_ASSERT(!_ready);
    _ready = std::move(ready);
    auto promise = std::make_shared<QPromise<void>>();
    _watcher.setFuture(promise->future());
#ifdef __linux__
    const int copy = ::fcntl(_fd, F_DUPFD_CLOEXEC, 0);
#else
    const int copy = -1;
#endif
    const qint64 length = std::min(kStretch, _length - offset);
    _fetchedFrom = offset;
    _fetchedTo = offset + length;
    readers().start([promise, copy, offset, length] {
        promise->start();
#ifdef __linux__
        if (copy >= 0) {
            // Read and thrown away: what counts is that the pages are in memory after.
            std::vector<char> buffer(size_t(256) << 10);
            for (qint64 done = 0; done < length;) {
                const ssize_t n = ::pread(copy, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), length - done)),
                                          off_t(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break; // the sender meets the failure or the end itself
                done += n;
            }
            ::close(copy);
        }
#else
        Q_UNUSED(copy)
        Q_UNUSED(offset)
        Q_UNUSED(length)
#endif
        promise->finish();
    });
}

} // namespace lk
