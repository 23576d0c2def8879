#pragma once
// One received file on its way to disk. The body goes into a hidden temporary file in
// the save folder, created exclusively, and is moved to the first free name, never
// replacing anything, only once it is complete: a receiver that dies mid-upload leaves
// no truncated file under the offered name, and two uploads of the same name cannot end
// up at the same path. Writes run on the DiskWorker; at most a bounded number of bytes
// wait for the disk at any time.
#include "core/errors.h"
#include "transfer/disk_worker.h"
#include "transfer/http/body_pipe.h"
#include <QByteArray>
#include <QDateTime>
#include "core/clock.h"
#include <QScopeGuard>
#include <functional>
#include <QString>
#include <coroutine>
#include <memory>
#include <qcorotask.h>

namespace lk {

// Creating the file failed (as opposed to writing it).
class FileOpenError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

// Closing the written file failed (as opposed to writing it).
class FileCloseError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

// Whether a small file may be written on the event loop itself. Handing a few KiB to the
// worker and waiting for its answer costs two thread switches per file, which is most of
// the time a small upload takes; writing them directly is allowed only while the worker
// has nothing to do (no large upload is going on) and such writes have stayed fast. One
// that takes longer than kSlowNs turns the direct way off for a while.
class InlineWrites {
public:
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;
    static constexpr qint64 kSlowNs = 10'000'000;
    static constexpr qint64 kPauseMs = 5'000;

    explicit InlineWrites(const Clock &clock) : _clock(clock) {}
    bool allowed(const DiskWorker &worker) const
    {
        return (!_pausedUntilMs || _clock.monotonicMs() >= *_pausedUntilMs) && worker.isIdle();
    }
    // Runs one step inline and times it.
    template<typename Job>
    auto timed(Job &&job)
    {
        const qint64 started = _clock.monotonicNs();
        const auto noteTime = qScopeGuard([&] {
            if (_clock.monotonicNs() - started > kSlowNs)
                _pausedUntilMs = _clock.monotonicMs() + kPauseMs;
        });
        return job();
    }

private:
    const Clock &_clock;
    std::optional<qint64> _pausedUntilMs;
};

class UploadFile {
    struct State;

public:
    // With `inlineWrites`, every step runs at once on the calling thread (a small file,
    // see InlineWrites); otherwise on the worker.
    UploadFile(std::shared_ptr<DiskWorker> worker, QString folder, QString name, qint64 maxPendingBytes,
               std::shared_ptr<InlineWrites> inlineWrites = nullptr);
    // Deletes the temporary file unless the upload was finished.
    ~UploadFile();
    UploadFile(const UploadFile &) = delete;
    UploadFile &operator=(const UploadFile &) = delete;

    // Creates the temporary file, on the worker, without waiting: a failure surfaces as
    // FileOpenError from the next awaited write or from finish().
    void open();

    class WriteAwaiter {
    public:
        explicit WriteAwaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        bool await_ready() const noexcept;
        bool await_suspend(std::coroutine_handle<> handle);
        // Throws FileSystemError once a write has failed (FileOpenError when the file
        // could not be created).
        void await_resume() const;

    private:
        std::shared_ptr<State> _state;
    };
    // Hands `chunk` to the worker at once (appended after the previous ones). Awaiting
    // the result waits while more than the bounded amount is still on its way to disk.
    [[nodiscard]] WriteAwaiter write(QByteArray chunk);
    // Pipes whose bytes the worker can move into the file without them passing through
    // this process, several so that one fills while the worker empties another; fewer or
    // none where there are none to have (a small file written inline, a system without
    // them, or the process's budget of pipes taken by other uploads).
    QList<http::BodyPipePtr> pipes();
    // Like write(), for `bytes` that wait in `pipe` (one of pipes(), taken from the
    // request): gives the pipe back once the worker has emptied them out.
    [[nodiscard]] WriteAwaiter writeFromPipe(const http::BodyPipePtr &pipe, qint64 bytes);
    static constexpr int kPipes = 4;

    // Waits until every chunk is on disk, closes the file and moves it to the first free
    // name (uniquePath), never replacing anything. Gives the final path. Throws
    // FileSystemError (FileOpenError when the file could not be created or a folder holds
    // the name, FileCloseError when closing failed); the temporary file is gone then.
    QCoro::Task<QString> finish();
    // Closes and deletes the temporary file; a failure of the deletion is ignored.
    void discard();


private:
    std::shared_ptr<DiskWorker> _worker;
    QString _folder;
    QString _name;
    void _run(std::function<void()> job);

    std::shared_ptr<State> _state;
    std::shared_ptr<InlineWrites> _inline;
    bool _done = false;
};

// The two system calls that move a file to a name only if that name is free; file systems
// lacking one (some FUSE and network mounts) fail it with EINVAL, ENOSYS, EPERM or
// EOPNOTSUPP. Tests pass steps that fail so.
struct NoReplaceSteps {
    int (*rename)(const char *from, const char *to); // renameat2 with RENAME_NOREPLACE
    int (*link)(const char *from, const char *to);
};
NoReplaceSteps systemNoReplaceSteps();

// Renames `from` to `to` unless something exists at `to` (errno EEXIST then). Where the
// file system can do neither step, the file is copied to `to`, created exclusively, and
// `from` removed; on failure nothing is left at `to`.
int renameNoReplace(const QByteArray &from, const QByteArray &to, const NoReplaceSteps &steps = systemNoReplaceSteps());

// Removes the hidden temporary files in `folder` that runs which ended without cleaning
// up (a crash, a power cut) left behind: named as ours, plain files of this user, not
// changed for `minAgeSeconds`, and not locked by a live upload. Returns how many went.
int removeDeadTemporaryFiles(const QString &folder, qint64 minAgeSeconds = 10);

} // namespace lk
