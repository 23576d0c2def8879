#include "netns.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace lk::test {

namespace {
QAtomicInt counter;
}

NetnsPair::NetnsPair(const QString &prefix)
{
    // Short and unique per process and pair: interface names stop at 15 characters.
    const QString tag = QString::number(QCoreApplication::applicationPid() % 100000) + QLatin1Char('x')
                        + QString::number(counter.fetchAndAddRelaxed(1));
    nsA = prefix + QLatin1Char('t') + tag + QLatin1Char('a');
    nsB = prefix + QLatin1Char('t') + tag + QLatin1Char('b');
    ifA = prefix + QLatin1Char('v') + tag + QLatin1Char('a');
    ifB = prefix + QLatin1Char('v') + tag + QLatin1Char('b');
    _ok = run({QStringLiteral("netns"), QStringLiteral("add"), nsA}) && run({QStringLiteral("netns"), QStringLiteral("add"), nsB})
          && run({QStringLiteral("link"), QStringLiteral("add"), ifA, QStringLiteral("type"), QStringLiteral("veth"),
                  QStringLiteral("peer"), QStringLiteral("name"), ifB})
          && run({QStringLiteral("link"), QStringLiteral("set"), ifA, QStringLiteral("netns"), nsA})
          && run({QStringLiteral("link"), QStringLiteral("set"), ifB, QStringLiteral("netns"), nsB});
    const QList<std::tuple<QString, QString, QString>> sides = {{nsA, ifA, addressA}, {nsB, ifB, addressB}};
    for (const auto &[ns, iface, address] : sides) {
        _ok = _ok && run({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                          QStringLiteral("dev"), iface})
              && run({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), iface, QStringLiteral("up"),
                      QStringLiteral("multicast"), QStringLiteral("on")})
              && run({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
              // Without it a send that names no interface finds no route to the group.
              && run({QStringLiteral("-n"), ns, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("224.0.0.0/4"),
                      QStringLiteral("dev"), iface});
    }
}

NetnsPair::~NetnsPair()
{
    // Deleting a namespace takes its veth end, and with it the other end.
    run({QStringLiteral("netns"), QStringLiteral("del"), nsA});
    run({QStringLiteral("netns"), QStringLiteral("del"), nsB});
    // Left in the first namespace only when setting up failed half-way.
    run({QStringLiteral("link"), QStringLiteral("del"), ifA});
}

bool NetnsPair::run(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        _error = QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

QStringList NetnsPair::execIn(const QString &ns, const QStringList &env, const QString &program, const QStringList &arguments)
{
    QStringList command = {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("env")};
    command += env;
    command.append(program);
    command += arguments;
    return command;
}

ScopedNetns::ScopedNetns(const QString &ns)
{
    _original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QByteArrayLiteral("/var/run/netns/") + ns.toLocal8Bit();
    const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    _ok = _original >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        ::close(target);
}

ScopedNetns::~ScopedNetns()
{
    if (_original >= 0) {
        if (_ok)
            ::setns(_original, CLONE_NEWNET);
        ::close(_original);
    }
}

QString netnsUnavailable(const NetnsPair &pair, bool *mustRun)
{
    const bool ci = qEnvironmentVariableIsSet("CI");
    const bool root = ::geteuid() == 0;
    *mustRun = ci || root;
    if (pair.ok())
        return {};
    if (!root && !ci)
        return QStringLiteral("network namespace tests need root (set CI to make this a failure): ") + pair.error();
    return QStringLiteral("could not create network namespaces: ") + pair.error();
}

} // namespace lk::test
