#include "running_app.h"
#include "core/protocol.h"
#include "http_test_client.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>

namespace lk::test {

namespace {

// The process `parent` started whose command name is `name`; 0 when there is none.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so split at the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.value(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

// One variable of a running process's environment.
QByteArray environmentOf(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &entry : file.readAll().split('\0'))
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    return {};
}

} // namespace

QString builtApp()
{
    return QStringLiteral(LK_BINARY_DIR "/src/app/larkspire-duzi");
}

QProcessEnvironment homeEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
}

RunningApp::RunningApp(const QString &executable) : RunningApp(executable, QProcessEnvironment()) {}

RunningApp::RunningApp(const QString &executable, const QProcessEnvironment &environment, const QStringList &arguments)
    // The kernel keeps the first 15 bytes of a command name.
    : _name(QFileInfo(executable).fileName().left(15))
{
    QProcessEnvironment env = homeEnvironment(home);
    env.insert(environment);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    _xvfb.setProcessEnvironment(env);
    _xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _xvfb.start(QStringLiteral("xvfb-run"),
                QStringList{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x900x24"), executable}
                    + arguments);
    _xvfb.waitForStarted(10'000);
}

RunningApp::~RunningApp()
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    if (_xvfb.state() != QProcess::NotRunning) {
        // xvfb-run stopped by a signal leaves its X server running: end that first.
        if (const qint64 server = childNamed(_xvfb.processId(), "Xvfb"))
            ::kill(pid_t(server), SIGTERM);
        _xvfb.terminate();
        if (!_xvfb.waitForFinished(5000)) {
            _xvfb.kill();
            _xvfb.waitForFinished(2000);
        }
    }
}

bool RunningApp::waitForProcess(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!pid && waited.elapsed() < timeoutMs && _xvfb.state() == QProcess::Running) {
        pid = childNamed(_xvfb.processId(), _name.toLocal8Bit());
        if (!pid)
            QTest::qWait(100);
    }
    return pid != 0;
}

bool RunningApp::waitUntilServing()
{
    const QString info = QStringLiteral("http://127.0.0.1:%1%2").arg(kDefaultPort).arg(kInfoPath);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30'000 && _xvfb.state() == QProcess::Running) {
        if (!pid)
            pid = childNamed(_xvfb.processId(), _name.toLocal8Bit());
        if (pid && curl({QStringLiteral("--max-time"), QStringLiteral("1"), info}).replies.size() == 1)
            return true;
        QTest::qWait(200);
    }
    return false;
}

void RunningApp::terminate() const
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

bool RunningApp::waitForExit(int timeoutMs)
{
    return _xvfb.state() == QProcess::NotRunning || _xvfb.waitForFinished(timeoutMs);
}

QByteArray RunningApp::environmentVariable(const QByteArray &name) const
{
    return pid > 0 ? environmentOf(pid, name) : QByteArray();
}

bool RunningApp::xdotool(const QStringList &arguments, QByteArray *output) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(environmentOf(pid, "DISPLAY")));
    env.insert(QStringLiteral("XAUTHORITY"), QString::fromLocal8Bit(environmentOf(pid, "XAUTHORITY")));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10'000) || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

QStringList RunningApp::saved() const
{
    return QDir(saveDir()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace lk::test
