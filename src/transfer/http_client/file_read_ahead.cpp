#include "transfer/http_client/file_read_ahead.h"
#include "core/logging.h"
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

FileReadAhead::FileReadAhead(int fd, qint64 length, QString label, QObject *parent)
    : QObject(parent), _fd(fd), _length(length), _label(std::move(label))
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
        _reading = false;
        if (auto resume = std::exchange(_resume, nullptr))
            resume();
    });
}

FileReadAhead::~FileReadAhead()
{
#ifdef __linux__
    if (_map)
        ::munmap(_map, size_t(_length));
#endif
}

bool FileReadAhead::readyFor(qint64 offset, qint64 length, std::function<void()> resume)
{
    const qint64 end = offset + length;
    const bool known = offset >= _knownFrom && end <= _knownTo;
    if (_reading && known) {
        _resume = std::move(resume); // being read in right now
        return false;
    }
    if (!known && !_isCached(offset, length)) {
        // Only the piece itself while the sender waits; what follows comes ahead of need.
        if (!_reading)
            _readIn(offset, length);
        // With another stretch being read in, this one is looked at again after it.
        _resume = std::move(resume);
        return false;
    }
    // The next stretch is read in while this one goes out.
    const qint64 next = std::max(_knownTo, end);
    if (!_reading && next < _length && end + kStretch >= next) {
        const qint64 stretch = std::min(kStretch, _length - next);
        if (_isCached(next, stretch)) {
            _knownFrom = next;
            _knownTo = next + stretch;
        } else {
            _readIn(next, stretch);
        }
    }
    return true;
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

void FileReadAhead::_readIn(qint64 offset, qint64 length)
{
    _knownFrom = offset;
    _knownTo = offset + length;
    _reading = true;
    qCDebug(lcHttpClient) << "reading" << _label << "from" << offset << "in from disk, off the event loop";
    auto promise = std::make_shared<QPromise<void>>();
    _watcher.setFuture(promise->future());
#ifdef __linux__
    const int copy = ::fcntl(_fd, F_DUPFD_CLOEXEC, 0);
#else
    const int copy = -1;
#endif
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
