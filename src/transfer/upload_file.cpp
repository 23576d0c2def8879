#include "transfer/upload_file.h"
#include "transfer/file_placement.h"
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

    // Event-loop side.
    qint64 pending = 0;
    bool failed = false;
    QString error;
    std::coroutine_handle<> waiter;

    // Worker side.
    int fd = -1;
    QByteArray tempPath;
    bool workerFailed = false;
    QString workerError;

    bool writable() const { return failed || pending <= maxPending; }
    void wake()
    {
        if (waiter && writable())
            std::exchange(waiter, {}).resume();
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

QCoro::Task<void> UploadFile::open()
{
    auto state = _state;
    const QString folder = _folder;
    const QString name = _name;
    // The job is built outside the co_await expression: GCC 12 destroys a lambda's
    // captures twice when the closure is a temporary of that expression.
    std::function<QString()> job = [state, folder, name] {
        const QString target = uniquePath(folder, name);
        if (QFileInfo(target).isDir())
            throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(target, systemError(EISDIR)));
        for (int attempt = 0;; ++attempt) {
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + temporaryName());
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                state->fd = fd;
                state->tempPath = path;
                return target;
            }
            if (errno != EEXIST || attempt >= 16)
                throw FileSystemError(QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno)));
        }
    };
    WorkerCall<QString> call(_worker, std::move(job));
    _target = co_await call;
}

bool UploadFile::WriteAwaiter::await_ready() const noexcept
{
    return _state->writable();
}

void UploadFile::WriteAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    _state->waiter = handle;
}

void UploadFile::WriteAwaiter::await_resume() const
{
    if (_state->failed)
        throw FileSystemError(_state->error);
}

UploadFile::WriteAwaiter UploadFile::write(QByteArray chunk)
{
    const qint64 size = chunk.size();
    _state->pending += size;
    DiskWorker *worker = _worker.get();
    _worker->post([worker, state = _state, chunk = std::move(chunk), size] {
        QString error;
        if (!state->workerFailed && state->fd >= 0) {
            const char *data = chunk.constData();
            qint64 left = size;
            while (left > 0) {
                const ssize_t written = ::write(state->fd, data, size_t(left));
                if (written < 0) {
                    if (errno == EINTR)
                        continue;
                    state->workerFailed = true;
                    state->workerError = systemError(errno);
                    error = state->workerError;
                    break;
                }
                data += written;
                left -= written;
            }
        }
        worker->deliver([state, size, error] {
            state->pending -= size;
            if (!error.isEmpty() && !state->failed) {
                state->failed = true;
                state->error = error;
            }
            state->wake();
        });
    });
    return WriteAwaiter(_state);
}

qint64 UploadFile::pendingBytes() const
{
    return _state->pending;
}

QCoro::Task<QString> UploadFile::finish()
{
    auto state = _state;
    const QString folder = _folder;
    const QString name = _name;
    const QString target = _target;
    _done = true; // from here on the worker job below owns the temporary file
    std::function<QString()> job = [state, folder, name, target]() -> QString {
        if (state->workerFailed) {
            state->removeTemporary();
            throw FileSystemError(state->workerError);
        }
        const int fd = std::exchange(state->fd, -1);
        if (::close(fd) != 0) {
            const int error = errno;
            state->removeTemporary();
            throw FileCloseError(systemError(error));
        }
        QString candidate = target;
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
            candidate = uniquePath(folder, name);
            if (QFileInfo(candidate).isDir()) {
                state->removeTemporary();
                throw FileSystemError(QStringLiteral("%1: %2").arg(candidate, systemError(EISDIR)));
            }
        }
        state->removeTemporary();
        throw FileSystemError(systemError(EEXIST));
    };
    WorkerCall<QString> call(_worker, std::move(job)); // named: see open()
    co_return co_await call;
}

void UploadFile::discard()
{
    _done = true;
    _worker->post([state = _state] { state->removeTemporary(); });
}

} // namespace lk
