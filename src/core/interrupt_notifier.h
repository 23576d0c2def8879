#pragma once
// Turns Ctrl-C (SIGINT) and SIGTERM into a Qt signal on the event loop. The handler only
// writes one byte into a socket pair, the one thing that is safe inside a signal handler;
// the event loop reads it and emits interrupted().
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace lk {

class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit InterruptNotifier(QObject *parent = nullptr);
    ~InterruptNotifier() override;

    // How many interrupts have arrived so far.
    int count() const { return _count; }

Q_SIGNALS:
    void interrupted();

private:
    void _read();

    std::unique_ptr<QSocketNotifier> _notifier;
    int _count = 0;
};

} // namespace lk
