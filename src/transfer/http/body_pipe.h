#pragma once
// A kernel pipe that request body bytes pass through on their way from the socket to a
// file, so they never get copied into this process: the connection moves bytes from the
// socket into the pipe, the disk worker moves them on into the file. Shared by the
// request (while it may still move bytes in) and the file (while bytes may still wait
// in it), and closed when both have let go, so neither side ever uses a descriptor the
// other has closed and the system has handed out again.
#include <QtGlobal>
#include <functional>
#include <memory>

namespace lk::http {

class BodyPipe {
public:
    // A new pipe; null where the system has none to offer (then bytes go the plain way).
    static std::shared_ptr<BodyPipe> create();
    ~BodyPipe();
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
};

using BodyPipePtr = std::shared_ptr<BodyPipe>;

} // namespace lk::http
