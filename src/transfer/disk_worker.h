#pragma once
// A thread that runs file-system jobs in the order they were posted, so that writing
// received files never holds up the event loop. Jobs report back by delivering a
// function to the thread that created the worker.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lk {

class DiskWorker {
public:
    DiskWorker();
    // Runs the jobs still queued, then ends the thread.
    ~DiskWorker();
    DiskWorker(const DiskWorker &) = delete;
    DiskWorker &operator=(const DiskWorker &) = delete;

    void post(std::function<void()> job);
    // No job queued or running.
    bool isIdle() const { return _outstanding.load() == 0; }
    // For jobs: runs `done` on the creating thread's event loop. Deliveries still on
    // their way when the worker is gone are dropped.
    void deliver(std::function<void()> done);

private:
    void _run();

    QObject *_home;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::atomic<int> _outstanding{0};
    std::thread _thread;
};

// Runs `job` on the worker and gives its result, or rethrows its failure, back on the
// event loop. Make it a named local and co_await that: a lambda created inside a co_await
// expression has its captures destroyed twice by GCC 12.
template<typename T>
class WorkerCall {
public:
    WorkerCall(std::shared_ptr<DiskWorker> worker, std::function<T()> job)
        : _worker(std::move(worker)), _job(std::move(job)), _state(std::make_shared<State>())
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        DiskWorker *worker = _worker.get();
        _worker->post([worker, job = std::move(_job), state = _state, handle] {
            try {
                state->value = job();
            } catch (...) {
                state->error = std::current_exception();
            }
            worker->deliver([handle] { handle.resume(); });
        });
    }
    T await_resume()
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        return std::move(*_state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };
    std::shared_ptr<DiskWorker> _worker;
    std::function<T()> _job;
    std::shared_ptr<State> _state;
};

} // namespace lk
