#include "transfer/upload_file.h"
#include "transfer/file_placement.h"
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString temporaryName()
{
    return QStringLiteral(".lk-%1.part")
        .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

} // namespace

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace rename: a hard link fails on an existing
    // name just as well.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

struct UploadFile::State {
    explicit State(qint64 maxPending) : maxPending(maxPending) {}
    const qint64 maxPending;

    // Shared between the threads. The worker reports back only when the event loop
    // waits for it (too much pending, or a failure to report), not after every chunk.
    std::atomic<qint64> pending{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> waiting{false};
    // Written once by the worker before `failed` is set, read after it.
    QString error;
    bool openFailed = false;

    // Event-loop side.
    std::coroutine_handle<> waiter;

    // Worker side.
    int fd = -1;
    QByteArray tempPath;
    QString target;

    bool writable() const { return failed.load(std::memory_order_acquire) || pending.load() <= maxPending; }

    [[noreturn]] void throwFailure() const
    {
        if (openFailed)
            throw FileOpenError(error);
        throw FileSystemError(error);
    }

    // Worker side: hands a waiting writer back to the event loop when it may go on.
    void wakeWaiter(DiskWorker *worker, const std::shared_ptr<State> &self)
    {
        if (waiting.load() && writable() && waiting.exchange(false))
            worker->deliver([self] {
                if (auto handle = std::exchange(self->waiter, {}))
                    handle.resume();
            });
    }
    // Worker side: the first failure is the one reported.
    void fail(const QString &text, bool whileOpening)
    {
        if (failed.load(std::memory_order_relaxed))
            return;
        error = text;
        openFailed = whileOpening;
        failed.store(true, std::memory_order_release);
    }
    // Worker side: close and delete the temporary file.
    void removeTemporary()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!tempPath.isEmpty()) {
            ::unlink(tempPath.constData());
            tempPath.clear();
        }
    }
};

UploadFile::UploadFile(std::shared_ptr<DiskWorker> worker, QString folder, QString name, qint64 maxPendingBytes)
    : _worker(std::move(worker)), _folder(std::move(folder)), _name(std::move(name)),
      _state(std::make_shared<State>(maxPendingBytes))
{
}

UploadFile::~UploadFile()
{
    if (!_done)
        discard();
}

void UploadFile::open()
{
    DiskWorker *worker = _worker.get();
    _worker->post([worker, state = _state, folder = _folder, name = _name] {
        try {
            // The free name is found when the file is moved into place (a rename that
            // never replaces anything); until then the offered name is the candidate.
            const QString target = folder + QLatin1Char('/') + name;
            for (int attempt = 0;; ++attempt) {
                const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + temporaryName());
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    state->fd = fd;
                    state->tempPath = path;
                    state->target = target;
                    return;
                }
                if (errno != EEXIST || attempt >= 16)
                    throw FileSystemError(
                        QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno)));
            }
        } catch (const FileSystemError &failure) {
            state->fail(failure.message(), true);
            state->wakeWaiter(worker, state);
        }
    });
}

bool UploadFile::WriteAwaiter::await_ready() const noexcept
{
    return _state->writable();
}

bool UploadFile::WriteAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    _state->waiter = handle;
    _state->waiting.store(true);
    // The worker may have caught up between the check and now; whoever takes the flag
    // back resumes the writer.
    if (_state->writable() && _state->waiting.exchange(false)) {
        _state->waiter = {};
        return false;
    }
    return true;
}

void UploadFile::WriteAwaiter::await_resume() const
{
    if (_state->failed.load(std::memory_order_acquire))
        _state->throwFailure();
}

UploadFile::WriteAwaiter UploadFile::write(QByteArray chunk)
{
    const qint64 size = chunk.size();
    _state->pending.fetch_add(size);
    DiskWorker *worker = _worker.get();
    _worker->post([worker, state = _state, chunk = std::move(chunk), size] {
        if (!state->failed.load(std::memory_order_relaxed) && state->fd >= 0) {
            const char *data = chunk.constData();
            qint64 left = size;
            while (left > 0) {
                const ssize_t written = ::write(state->fd, data, size_t(left));
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    state->fail(systemError(errno), false);
                    break;
                }
                data += written;
                left -= written;
            }
        }
        state->pending.fetch_sub(size);
        state->wakeWaiter(worker, state);
    });
    return WriteAwaiter(_state);
}

qint64 UploadFile::pendingBytes() const
{
    return _state->pending.load();
}

QCoro::Task<QString> UploadFile::finish()
{
    auto state = _state;
    const QString folder = _folder;
    const QString name = _name;
    _done = true; // from here on the worker job below owns the temporary file
    std::function<QString()> job = [state, folder, name]() -> QString {
        if (state->failed.load(std::memory_order_acquire)) {
            state->removeTemporary();
            state->throwFailure();
        }
        const int fd = std::exchange(state->fd, -1);
        if (::close(fd) != 0) {
            const int error = errno;
            state->removeTemporary();
            throw FileCloseError(systemError(error));
        }
        QString candidate = state->target;
        // Each failed attempt means another file took the name meanwhile; give up only
        // on something that cannot be a race.
        for (int attempt = 0; attempt < 10'000; ++attempt) {
            if (renameNoReplace(state->tempPath, QFile::encodeName(candidate)) == 0) {
                state->tempPath.clear();
                return candidate;
            }
            const int error = errno;
            if (error != EEXIST && error != ENOTEMPTY) {
                state->removeTemporary();
                throw FileSystemError(systemError(error));
            }
            bool isFolder = false;
            candidate = uniquePath(folder, name, &isFolder);
            if (isFolder) {
                // A folder does not take a name away, so the file cannot go there.
                state->removeTemporary();
                throw FileOpenError(QStringLiteral("cannot write %1: %2").arg(candidate, systemError(EISDIR)));
            }
        }
        state->removeTemporary();
        throw FileSystemError(systemError(EEXIST));
    };
    // Named, not a temporary of the co_await expression: GCC 12 destroys the captures
    // of a closure made inside that expression twice.
    WorkerCall<QString> call(_worker, std::move(job));
    co_return co_await call;
}

void UploadFile::discard()
{
    _done = true;
    _worker->post([state = _state] { state->removeTemporary(); });
}

} // namespace lk
