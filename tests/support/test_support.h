#pragma once
// Shared test helpers: a preferences store in a temporary folder, and running a
// coroutine to completion on the event loop with a time limit.
#include "core/preferences.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>

namespace lk::test {

// A preferences store in its own temporary INI file.
class TempPreferences {
public:
    TempPreferences();
    Preferences &operator*() { return *_prefs; }
    Preferences *operator->() { return _prefs.get(); }
    Preferences *get() { return _prefs.get(); }
    QString path() const { return _path; }

private:
    QTemporaryDir _dir;
    QString _path;
    std::unique_ptr<Preferences> _prefs;
};

struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("task did not finish in time") {}
};

// Runs the event loop until `task` finishes (returning its value or rethrowing its
// failure) or `timeoutMs` passes (throwing TimedOut).
template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw TimedOut();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace lk::test
