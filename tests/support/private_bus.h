#pragma once
// A D-Bus session bus of the test's own: a dbus-daemon on a socket in a temporary folder,
// with no service activation, so nothing of the machine's desktop answers on it. Fake
// desktop services register on one connection; the code under test uses another.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lk::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return _address; }
    // A new connection to the bus under its own connection name.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    mutable QStringList _connections;
};

} // namespace lk::test
