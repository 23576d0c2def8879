/*
 * Relays SIGINT and SIGTERM to the Qt event loop through a socket pair held at file scope. The
 * signal handler writes one byte into one end. A QSocketNotifier watching the other end wakes the
 * loop, and _read turns each byte it reads into one interrupted() emission and one step of the
 * count.
 */
#include "core/interrupt_notifier.h"
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lk {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Nothing to do on failure: the pipe is full, so an interrupt is already waiting.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    _notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &InterruptNotifier::_read);
    install(SIGINT, onSignal);
    install(SIGTERM, onSignal);
}

// Handlers go back to the default first, so no signal writes into a socket that is being closed;
// the notifier goes before its descriptor is closed.
InterruptNotifier::~InterruptNotifier()
{
    install(SIGINT, SIG_DFL);
    install(SIGTERM, SIG_DFL);
    _notifier.reset();
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void InterruptNotifier::_read()
{
    char bytes[16];
    const auto got = ::read(signalPipe[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        ++_count;
        Q_EMIT interrupted();
    }
}

} // namespace lk
