#pragma once
// One received file on its way to disk. The body goes into a hidden temporary file in
// the save folder, created exclusively, and is moved to the first free name, never
// replacing anything, only once it is complete: a receiver that dies mid-upload leaves
// no truncated file under the offered name, and two uploads of the same name cannot end
// up at the same path. Writes run on the DiskWorker; at most a bounded number of bytes
// wait for the disk at any time.
#include "core/errors.h"
#include "transfer/disk_worker.h"
#include <QByteArray>
#include <QString>
#include <coroutine>
#include <memory>
#include <qcorotask.h>

namespace lk {

// Closing the written file failed (as opposed to writing it).
class FileCloseError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

class UploadFile {
    struct State;

public:
    UploadFile(std::shared_ptr<DiskWorker> worker, QString folder, QString name, qint64 maxPendingBytes);
    // Deletes the temporary file unless the upload was finished.
    ~UploadFile();
    UploadFile(const UploadFile &) = delete;
    UploadFile &operator=(const UploadFile &) = delete;

    // Chooses the target path (the first free name) and creates the temporary file.
    // Throws FileSystemError (also when the target is a folder).
    QCoro::Task<void> open();
    const QString &targetPath() const { return _target; }

    class WriteAwaiter {
    public:
        explicit WriteAwaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        // Throws FileSystemError once a write has failed.
        void await_resume() const;

    private:
        std::shared_ptr<State> _state;
    };
    // Hands `chunk` to the worker at once (appended after the previous ones). Awaiting
    // the result waits while more than the bounded amount is still on its way to disk.
    [[nodiscard]] WriteAwaiter write(QByteArray chunk);
    qint64 pendingBytes() const;

    // Waits until every chunk is on disk, closes the file and moves it to the target
    // path, or to the next free name if the target has been taken meanwhile. Gives the
    // final path. Throws FileSystemError (FileCloseError when closing failed); the
    // temporary file is gone then.
    QCoro::Task<QString> finish();
    // Closes and deletes the temporary file; a failure of the deletion is ignored.
    void discard();

private:
    std::shared_ptr<DiskWorker> _worker;
    QString _folder;
    QString _name;
    QString _target;
    std::shared_ptr<State> _state;
    bool _done = false;
};

// Renames `from` to `to` unless something exists at `to` (errno EEXIST then).
int renameNoReplace(const QByteArray &from, const QByteArray &to);

} // namespace lk
