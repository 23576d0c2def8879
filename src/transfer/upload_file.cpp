#include "transfer/upload_file.h"
#include "transfer/file_placement.h"
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QRegularExpression>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

int removeDeadTemporaryFiles(const QString &folder, qint64 minAgeSeconds)
{
    static const QRegularExpression ours(QStringLiteral("^\\.lk-[0-9a-f]{12}\\.part$"));
    const QStringList names = QDir(folder).entryList({QStringLiteral(".lk-*.part")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Only a plain file of ours, old enough that it cannot be one another run has just
        // created and not yet locked, and that no live run holds.
        const bool dead = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::time(nullptr) - info.st_mtime >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (dead && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

NoReplaceSteps systemNoReplaceSteps()
{
    return {[](const char *from, const char *to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
            [](const char *from, const char *to) { return ::link(from, to); }};
}

namespace {

// The step is missing on this file system, as opposed to refused for this file.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// Copies `from` into `to`, which must not exist yet; removes `from` once the copy is
// whole. On failure `to` is removed again and errno tells why.
int copyNoReplace(const QByteArray &from, const QByteArray &to)
{
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0)
        return -1;
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int error = in < 0 ? errno : 0;
    std::vector<char> buffer(error ? 0 : 1024 * 1024);
    while (!error) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t written = ::write(out, buffer.data() + done, size_t(n - done));
            if (written >= 0)
                done += written;
            else if (errno != EINTR)
                error = errno;
        }
    }
    if (in >= 0)
        ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(to.constData());
        errno = error;
        return -1;
    }
    ::unlink(from.constData());
    return 0;
}

} // namespace

int renameNoReplace(const QByteArray &from, const QByteArray &to, const NoReplaceSteps &steps)
{
    if (steps.rename(from.constData(), to.constData()) == 0)
        return 0;
    if (!unsupported(errno))
        return -1;
    // A file system without the no-replace rename: a hard link fails on an existing
    // name just as well.
    if (steps.link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (!unsupported(errno))
        return -1;
    // Neither: an exclusive create of the final name holds it as well, at the cost of a copy.
    return copyNoReplace(from, to);
}

namespace {

// The worker-side (or, for small files, synchronous) steps on one received file.
struct DiskFile {
    int fd = -1;
    QByteArray tempPath;
    QString target;

    // A hidden temporary file in `folder`, created exclusively; the offered name is
    // the first candidate for the final one. Throws FileOpenError.
    void create(const QString &folder, const QString &name)
    {
        target = folder + QLatin1Char('/') + name;
        for (int attempt = 0;; ++attempt) {
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + temporaryName());
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                // Held until the file is placed or removed: a later run tells a live
                // upload's file from one a crashed run left behind by this lock.
                ::flock(fd, LOCK_EX | LOCK_NB);
                tempPath = path;
                return;
            }
            if (errno != EEXIST || attempt >= 16)
                throw FileOpenError(QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno)));
        }
    }

    // Empty on success, else the failure's text.
    QString write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return systemError(errno);
            }
            data += written;
            size -= written;
        }
        return {};
    }

    // Closes the file and moves it to the first free name, never replacing anything.
    // Throws FileCloseError, FileOpenError (a folder holds the name) or FileSystemError;
    // the temporary file is gone then.
    QString place(const QString &folder, const QString &name)
    {
        // The lock stays with this copy of the descriptor until the file has its name.
        const int locked = ::dup(fd);
        const auto unlock = qScopeGuard([locked] {
            if (locked >= 0)
                ::close(locked);
        });
        if (::close(std::exchange(fd, -1)) != 0) {
            const int error = errno;
            remove();
            throw FileCloseError(systemError(error));
        }
        QString candidate = target;
        // Each failed attempt means another file took the name meanwhile; give up only
        // on something that cannot be a race.
        for (int attempt = 0; attempt < 10'000; ++attempt) {
            if (renameNoReplace(tempPath, QFile::encodeName(candidate)) == 0) {
                tempPath.clear();
                return candidate;
            }
            const int error = errno;
            if (error != EEXIST && error != ENOTEMPTY) {
                remove();
                throw FileSystemError(systemError(error));
            }
            bool isFolder = false;
            candidate = uniquePath(folder, name, &isFolder);
            if (isFolder) {
                // A folder does not take a name away, so the file cannot go there.
                remove();
                throw FileOpenError(QStringLiteral("cannot write %1: %2").arg(candidate, systemError(EISDIR)));
            }
        }
        remove();
        throw FileSystemError(systemError(EEXIST));
    }

    // Closes and deletes the temporary file.
    void remove()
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

} // namespace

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
    DiskFile file;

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
};

UploadFile::UploadFile(std::shared_ptr<DiskWorker> worker, QString folder, QString name, qint64 maxPendingBytes,
                       std::shared_ptr<InlineWrites> inlineWrites)
    : _worker(std::move(worker)), _folder(std::move(folder)), _name(std::move(name)),
      _state(std::make_shared<State>(maxPendingBytes)), _inline(std::move(inlineWrites))
{
}

void UploadFile::_run(std::function<void()> job)
{
    if (!_inline) {
        _worker->post(std::move(job));
        return;
    }
    _inline->timed(job);
}

UploadFile::~UploadFile()
{
    if (!_done)
        discard();
}

void UploadFile::open()
{
    DiskWorker *worker = _worker.get();
    _run([worker, state = _state, folder = _folder, name = _name] {
        try {
            state->file.create(folder, name);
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
    _run([worker, state = _state, chunk = std::move(chunk), size] {
        if (!state->failed.load(std::memory_order_relaxed) && state->file.fd >= 0) {
            const QString error = state->file.write(chunk.constData(), size);
            if (!error.isEmpty())
                state->fail(error, false);
        }
        state->pending.fetch_sub(size);
        state->wakeWaiter(worker, state);
    });
    return WriteAwaiter(_state);
}

QList<http::BodyPipePtr> UploadFile::pipes()
{
    QList<http::BodyPipePtr> pipes;
    if (_inline || _done)
        return pipes;
    for (int i = 0; i < kPipes; ++i) {
        http::BodyPipePtr pipe = http::BodyPipe::create();
        if (!pipe)
            break;
        pipes.append(std::move(pipe));
    }
    return pipes;
}

UploadFile::WriteAwaiter UploadFile::writeFromPipe(const http::BodyPipePtr &pipe, qint64 bytes)
{
    _state->pending.fetch_add(bytes);
    DiskWorker *worker = _worker.get();
    _run([worker, state = _state, pipe, bytes] {
        if (!state->failed.load(std::memory_order_relaxed) && state->file.fd >= 0) {
            if (const int error = pipe->drainInto(state->file.fd, bytes))
                state->fail(systemError(error), false);
        } else {
            pipe->discard(bytes); // nowhere to go, but they must not block the pipe
        }
        state->pending.fetch_sub(bytes);
        state->wakeWaiter(worker, state);
        worker->deliver([pipe] { pipe->giveBack(); });
    });
    return WriteAwaiter(_state);
}

QCoro::Task<QString> UploadFile::finish()
{
    auto state = _state;
    const QString folder = _folder;
    const QString name = _name;
    _done = true; // from here on the worker job below owns the temporary file
    std::function<QString()> job = [state, folder, name]() -> QString {
        if (state->failed.load(std::memory_order_acquire)) {
            state->file.remove();
            state->throwFailure();
        }
        return state->file.place(folder, name);
    };
    if (_inline) {
        co_return _inline->timed(job);
    }
    // Named, not a temporary of the co_await expression: GCC 12 destroys the captures
    // of a closure made inside that expression twice.
    WorkerCall<QString> call(_worker, std::move(job));
    co_return co_await call;
}

void UploadFile::discard()
{
    _done = true;
    _run([state = _state] { state->file.remove(); });
}

} // namespace lk
