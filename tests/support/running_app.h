#pragma once
// The desktop application run as a user runs it: the real executable on an X server of
// its own (xvfb-run), with a home of its own (preferences, Downloads). Start it inside a
// network namespace (ScopedNetns) so that its discovery multicasts nowhere real and the
// default port is free. Everything it started is ended, by PID, when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lk::test {

// The desktop application this build made.
QString builtApp();
// This process's environment for a user whose home (preferences, data, runtime files) is
// `home`.
QProcessEnvironment homeEnvironment(const QTemporaryDir &home);

class RunningApp {
public:
    explicit RunningApp(const QString &executable = builtApp());
    // With `environment` added to the user's (a private session bus, say), and `arguments`.
    RunningApp(const QString &executable, const QProcessEnvironment &environment, const QStringList &arguments = {});
    ~RunningApp();
    RunningApp(const RunningApp &) = delete;
    RunningApp &operator=(const RunningApp &) = delete;

    // Waits until the application's process exists and finds its PID.
    bool waitForProcess(int timeoutMs = 30'000);
    // Waits until the application answers on its port; finds its process.
    bool waitUntilServing();

    void terminate() const;
    bool waitForExit(int timeoutMs);
    int exitCode() const { return _xvfb.exitCode(); }

    // One variable of the application's environment (DISPLAY, XAUTHORITY).
    QByteArray environmentVariable(const QByteArray &name) const;
    // Runs xdotool on the application's display.
    bool xdotool(const QStringList &arguments, QByteArray *output = nullptr) const;

    QString saveDir() const { return home.filePath(QStringLiteral("Downloads/Larkspire Duzi")); }
    // Everything in the save folder, hidden files included.
    QStringList saved() const;

    QTemporaryDir home;
    qint64 pid = 0;

private:
    QString _name;
    QProcess _xvfb;
};

} // namespace lk::test
