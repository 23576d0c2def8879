#pragma once
// The caller's handle for stopping one send: cancelling aborts whichever request of
// that send is running and makes every later one fail at once. Shared between the
// screen that owns the button and the coroutine doing the work.
#include <QObject>

namespace lk {

class CancelToken : public QObject {
    Q_OBJECT
public:
    explicit CancelToken(QObject *parent = nullptr) : QObject(parent) {}

    // Idempotent: only the first call emits cancelled().
    void cancel();
    bool isCancelled() const { return _cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool _cancelled = false;
};

} // namespace lk
