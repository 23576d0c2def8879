// The desktop application ended as a logout ends it (SIGTERM), run as a user runs it:
// the real executable on an X server (xvfb-run), inside a network namespace of its own
// so that its discovery multicasts nowhere real and the default port is free. Peers are
// curl processes in the same namespace.
#include "http_test_client.h"
#include "netns.h"
#include "receive_harness.h"
#include "test_support.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>

using namespace lk;
using namespace lk::test;

namespace {

const QString kApp = QStringLiteral(LK_BINARY_DIR "/src/app/larkspire-duzi");

QString baseUrl(const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(kDefaultPort).arg(path);
}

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

// The application under xvfb-run with a home of its own (preferences, Downloads).
class RunningApp {
public:
    RunningApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        _xvfb.setProcessEnvironment(env);
        _xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _xvfb.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"),
                                                 QStringLiteral("-screen 0 800x900x24"), kApp});
        _xvfb.waitForStarted(10'000);
    }
    ~RunningApp()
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

    // Waits until the application answers on its port; finds its process.
    bool waitUntilServing()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30'000 && _xvfb.state() == QProcess::Running) {
            if (!pid)
                pid = childNamed(_xvfb.processId(), "larkspire-duzi");
            if (pid && curl({QStringLiteral("--max-time"), QStringLiteral("1"), baseUrl(kInfoPath)}).replies.size() == 1)
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    void terminate() const { ::kill(pid_t(pid), SIGTERM); }
    bool waitForExit(int timeoutMs) { return _xvfb.state() == QProcess::NotRunning || _xvfb.waitForFinished(timeoutMs); }
    int exitCode() const { return _xvfb.exitCode(); }

    // Runs xdotool on the application's display.
    bool xdotool(const QStringList &arguments, QByteArray *output = nullptr) const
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

    QString saveDir() const { return home.filePath(QStringLiteral("Downloads/Larkspire Duzi")); }
    // Everything in the save folder, hidden files included.
    QStringList saved() const
    {
        return QDir(saveDir()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir home;
    qint64 pid = 0;

private:
    QProcess _xvfb;
};

QStringList offerArgs(const QList<FileEntry> &files)
{
    return {QStringLiteral("-H"), QStringLiteral("content-type: application/json"), QStringLiteral("--data-binary"),
            QString::fromUtf8(ReceiveHarness::offerJson(files)), baseUrl(kPreparePath)};
}

} // namespace

class TestAppQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(kApp))
            QFAIL("build larkspire-duzi first");
        for (const QString &tool : {QStringLiteral("xvfb-run"), QStringLiteral("xdotool")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/setup-deps installs it)")));
    }

    void sigtermWithAPromptOpenDeclinesTheOffer()
    {
        NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        ScopedNetns inside(pair.nsA);
        QVERIFY(inside.ok());
        RunningApp app;
        QVERIFY2(app.waitUntilServing(), "the application did not start serving");

        CurlRun sender(offerArgs({fileEntry(QStringLiteral("f"), QStringLiteral("notes.txt"), 12)}));
        QTest::qWait(1500); // the offer reaches the prompt
        QCOMPARE(sender.process().state(), QProcess::Running);

        QElapsedTimer took;
        took.start();
        app.terminate();
        const CurlResult answer = sender.collect(10'000);
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.reply().status, 403);
        QCOMPARE(answer.reply().body, QByteArray("rejected"));
        QVERIFY(app.waitForExit(10'000));
        QCOMPARE(app.exitCode(), 0);
        // Bounded to 2 s; the rest is the X server going away.
        QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
    }

    void sigtermDuringAnUploadLeavesNothingBehind()
    {
        NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        ScopedNetns inside(pair.nsA);
        QVERIFY(inside.ok());
        RunningApp app;
        QVERIFY2(app.waitUntilServing(), "the application did not start serving");

        const qint64 size = 4 * 1024 * 1024;
        CurlRun offer(offerArgs({fileEntry(QStringLiteral("f"), QStringLiteral("big.bin"), size)}));
        // Accept the way a keyboard user does: focus the window, move to the accept button.
        QByteArray windows;
        QVERIFY(app.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(app.pid)},
                            &windows));
        const QString window = QString::fromLatin1(windows.split('\n').first().trimmed());
        QTest::qWait(1500); // the offer reaches the prompt
        QVERIFY(app.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        QVERIFY(app.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                             QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
        const CurlResult accepted = offer.collect(10'000);
        QCOMPARE(accepted.reply().status, 200);
        const PrepareResponse session = PrepareResponse::fromJson(*json::parseObject(accepted.reply().body));

        QTemporaryDir scratch;
        const QString local = scratch.filePath(QStringLiteral("big.bin"));
        {
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(size, 'b')), size);
        }
        CurlRun upload({QStringLiteral("--limit-rate"), QStringLiteral("500K"), QStringLiteral("--data-binary"),
                        QLatin1Char('@') + local,
                        baseUrl(kUploadPath) + QStringLiteral("?sessionId=%1&fileId=f&token=%2")
                                                   .arg(session.sessionId, *session.tokenFor(QStringLiteral("f")))});
        QTRY_VERIFY_WITH_TIMEOUT(app.saved().size() == 1 && app.saved().first().startsWith(u'.'), 10'000);

        app.terminate();
        QVERIFY(app.waitForExit(10'000));
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.saved(), QStringList()); // no unfinished file of ours
        QVERIFY(upload.collect(10'000).exitCode != 0);
    }
};

QTEST_GUILESS_MAIN(TestAppQuit)
#include "test_app_quit.moc"
