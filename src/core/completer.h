#pragma once
// A one-shot completion that coroutines can await: completed exactly once, and every
// waiter is resumed from the event loop afterwards (never inside complete()).
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace lk {

template<typename T>
class Completer : public std::enable_shared_from_this<Completer<T>> {
public:
    static std::shared_ptr<Completer> create() { return std::shared_ptr<Completer>(new Completer); }

    bool isCompleted() const { return _value.has_value(); }
    const std::optional<T> &value() const { return _value; }

    // Completes with `value`; returns false (and changes nothing) when already completed.
    bool complete(T value)
    {
        if (_value)
            return false;
        _value = std::move(value);
        auto waiters = std::exchange(_waiters, {});
        auto self = this->shared_from_this();
        for (auto handle : waiters)
            QTimer::singleShot(0, [self, handle] { handle.resume(); });
        return true;
    }

    struct Awaiter {
        std::shared_ptr<Completer> completer;
        bool await_ready() const noexcept { return completer->isCompleted(); }
        void await_suspend(std::coroutine_handle<> h) { completer->_waiters.push_back(h); }
        T await_resume() const { return *completer->_value; }
    };
    // co_await completer->wait()
    Awaiter wait() { return Awaiter{this->shared_from_this()}; }

private:
    Completer() = default;
    std::optional<T> _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

} // namespace lk
