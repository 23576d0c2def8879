#include "private_bus.h"
#include <QFile>

namespace lk::test {

PrivateBus::PrivateBus()
{
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(_dir.path()).toUtf8());
    file.close();

    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!_daemon.waitForStarted(5000))
        return;
    // The daemon prints its address once it listens.
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    _daemon.terminate();
    if (!_daemon.waitForFinished(3000))
        _daemon.kill();
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    _connections.append(name);
    return QDBusConnection::connectToBus(_address, name);
}

} // namespace lk::test
