#include "transfer/http/body_pipe.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lk::http {

std::atomic<int> BodyPipe::_alive{0};

#ifdef __linux__

std::shared_ptr<BodyPipe> BodyPipe::create()
{
    // A place in the budget first, so that racing callers never open more than it allows.
    int alive = _alive.load(std::memory_order_relaxed);
    do {
        if (alive >= kBudget)
            return nullptr;
    } while (!_alive.compare_exchange_weak(alive, alive + 1, std::memory_order_acquire, std::memory_order_relaxed));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        _alive.fetch_sub(1, std::memory_order_release);
        return nullptr;
    }
    // A larger pipe means fewer hand-overs between the connection and the disk worker;
    // the system may refuse (a per-user limit), and the default pipe works as well.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    return std::shared_ptr<BodyPipe>(new BodyPipe(fds[0], fds[1]));
}

namespace {

// Copies `bytes` from the pipe through a buffer, for file systems that cannot take a
// pipe's pages. Returns 0 or the errno of the failure.
int copyThrough(int from, int to, qint64 bytes)
{
    char buffer[65536];
    while (bytes > 0) {
        const ssize_t n = ::read(from, buffer, size_t(qMin<qint64>(bytes, sizeof buffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = to >= 0 ? ::write(to, buffer + done, size_t(n - done)) : n - done;
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            done += written;
        }
        bytes -= n;
    }
    return 0;
}

} // namespace

int BodyPipe::drainInto(int fd, qint64 bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::splice(_read, nullptr, fd, nullptr, size_t(bytes), SPLICE_F_MOVE);
        if (n > 0) {
            bytes -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return copyThrough(_read, fd, bytes);
        return n < 0 ? errno : EIO; // the pipe held fewer bytes than it was said to
    }
    return 0;
}

void BodyPipe::discard(qint64 bytes)
{
    copyThrough(_read, -1, bytes);
}

#else

std::shared_ptr<BodyPipe> BodyPipe::create()
{
    return nullptr;
}

int BodyPipe::drainInto(int, qint64)
{
    return ENOSYS;
}

void BodyPipe::discard(qint64) {}

#endif

BodyPipe::~BodyPipe()
{
    ::close(_read);
    ::close(_write);
    // Only once both are closed: a pipe created with this place opens no descriptor too many.
    _alive.fetch_sub(1, std::memory_order_release);
}

} // namespace lk::http
