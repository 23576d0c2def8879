#pragma once
// A kernel pipe that request body bytes pass through on their way from the socket to a
// file, so they never get copied into this process: the connection moves bytes from the
// socket into the pipe, the disk worker moves them on into the file. Shared by the
// request (while it may still move bytes in) and the file (while bytes may still wait
// in it), and closed when both have let go, so neither side ever uses a descriptor the
// other has closed and the system has handed out again.
//
// Each pipe costs two descriptors, and every upload would like several, so the pipes alive
// at once are capped for the whole process: uploads that find none left go the plain way.
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

namespace lk::http {

class BodyPipe {
public:
    // Pipes alive at once in this process: enough for four uploads at full speed together
    // (each takes up to four, see UploadFile::kPipes), while costing 32 descriptors and at
    // most 16 MiB of pipe buffers, a quarter of the kernel's default allowance per user.
    static constexpr int kBudget = 16;

    // A new pipe; null when kBudget pipes are alive already or the system has none to
    // offer (then bytes go the plain way).
    static std::shared_ptr<BodyPipe> create();
    // Closes both ends, then frees its place in the budget; on any thread.
    ~BodyPipe();
    static int alive() { return _alive.load(std::memory_order_relaxed); }
    BodyPipe(const BodyPipe &) = delete;
    BodyPipe &operator=(const BodyPipe &) = delete;

    int readFd() const { return _read; }
    int writeFd() const { return _write; }

    // Moves exactly `bytes` that are already in the pipe into the file `fd` at its current
    // position; falls back to reading and writing where the file system cannot take them
    // straight from the pipe. Blocks (for the disk worker). Returns 0, or the errno of the
    // failure; the pipe may then hold bytes that nobody reads any more.
    int drainInto(int fd, qint64 bytes);
    // Throws away exactly `bytes` that are in the pipe.
    void discard(qint64 bytes);

    // Event-loop side. While the disk worker empties the pipe, the kernel holds the pipe
    // for the whole write to the file, and anyone moving more bytes in would wait that long:
    // a piece of the body taken from the pipe makes it busy, and it is left alone until
    // every piece taken has been emptied out and given back; onReturned is then called.
    bool busy() const { return _handedOut > 0; }
    void handOut() { ++_handedOut; }
    void giveBack()
    {
        if (--_handedOut == 0 && onReturned)
            onReturned();
    }
    std::function<void()> onReturned;

private:
    BodyPipe(int read, int write) : _read(read), _write(write) {}
    int _read;
    int _write;
    int _handedOut = 0;
    static std::atomic<int> _alive;
};

using BodyPipePtr = std::shared_ptr<BodyPipe>;

} // namespace lk::http
