// The application as a user installs it: the files `cmake --install` lays out, checked by
// the desktop's own validators, and the Debian package, unpacked into a temporary root and
// run from there (libraries from the system, as after `apt install`).
#include "netns.h"
#include "running_app.h"
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk::test;

namespace {

const QString kBuildDir = QStringLiteral(LK_BINARY_DIR);
const QString kAppId = QStringLiteral(LK_APP_ID);
const QString kVersion = QStringLiteral(LK_APP_VERSION);
// The tools of the CMake that configured this build.
const QString kCmake = QStringLiteral(LK_CMAKE);
const QString kCpack = QStringLiteral(LK_CPACK);
const QList<int> kIconSizes{16, 24, 32, 48, 64, 128, 256};

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs a program to its end (bounded), with `env` or the test's own environment.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120'000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = "timed out or did not start: " + program.toLocal8Bit();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Where the desktop files land under a prefix, relative to it.
QStringList desktopFiles()
{
    QStringList files{
        QStringLiteral("share/applications/%1.desktop").arg(kAppId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId),
    };
    for (int size : kIconSizes)
        files.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
    return files;
}

// One key of a desktop entry's main group; empty when it is not there.
QString desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// The environment of a terminal with no graphical session at all.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"desktop-file-validate", "appstreamcli", "dpkg-deb", "xvfb-run", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup-deps installs it)").arg(tool)));
        QVERIFY(_work.isValid());

        // The package exactly as scripts/package makes it, from this build.
        const Run cpack = run(kCpack, {QStringLiteral("--config"), kBuildDir + QStringLiteral("/CPackConfig.cmake"),
                                       QStringLiteral("-B"), _work.path()});
        QVERIFY2(cpack.exitCode == 0, cpack.out + cpack.err);
        const QStringList debs = QDir(_work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        _deb = _work.filePath(debs.first());
        _root = _work.filePath(QStringLiteral("root"));
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), _deb, _root});
        QVERIFY2(unpack.exitCode == 0, unpack.err);
    }

    void installPassesTheDesktopValidators()
    {
        QTemporaryDir destdir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), destdir.path());
        const Run install = run(kCmake, {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                env);
        QVERIFY2(install.exitCode == 0, install.err);
        const QString usr = destdir.filePath(QStringLiteral("usr"));
        for (const QString &file : desktopFiles() + QStringList{QStringLiteral("bin/larkspire-duzi"), QStringLiteral("bin/duzi")})
            QVERIFY2(QFile::exists(usr + QLatin1Char('/') + file), qPrintable(file));

        for (int size : kIconSizes) {
            QImageReader png(usr + QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
            QCOMPARE(png.format(), QByteArray("png"));
            QCOMPARE(png.size(), QSize(size, size));
        }

        // Warnings count as failures: desktop-file-validate prints them but exits 0.
        const QString entry = usr + QStringLiteral("/share/applications/%1.desktop").arg(kAppId);
        const Run desktop = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty() && desktop.err.isEmpty(), desktop.out + desktop.err);
        QCOMPARE(desktopEntryValue(entry, QStringLiteral("Icon")), kAppId);

        const Run metainfo = run(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                                  usr + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(kAppId)});
        QVERIFY2(metainfo.exitCode == 0, metainfo.out + metainfo.err);
        // The metainfo names its desktop entry, and the entry exists beside it.
        const Run tree = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), destdir.path()});
        QVERIFY2(tree.exitCode == 0, tree.out + tree.err);
    }

    void packageHoldsTheDesktopFilesAndComputedDependencies()
    {
        for (const QString &file : desktopFiles())
            QVERIFY2(QFile::exists(_root + QStringLiteral("/usr/") + file), qPrintable(file));
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), _deb, QStringLiteral("Depends")});
        QCOMPARE(fields.exitCode, 0);
        // dpkg-shlibdeps found the linked libraries; the runtime list adds what nothing links.
        QVERIFY2(fields.out.contains("libqt6quick6"), fields.out);
        QVERIFY2(fields.out.contains("libc6"), fields.out);
        QVERIFY2(fields.out.contains("qml6-module-qtquick-controls"), fields.out);
    }

    void infoOptionsAnswerWithoutADisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duzi --version") << "duzi" << "--version" << "duzi " + kVersion + "\n";
        QTest::newRow("app --version") << "larkspire-duzi" << "--version" << "larkspire-duzi " + kVersion + "\n";
        QTest::newRow("app -v") << "larkspire-duzi" << "-v" << "larkspire-duzi " + kVersion + "\n";
        QTest::newRow("app --help") << "larkspire-duzi" << "--help" << "Usage: larkspire-duzi [options]\n";
        QTest::newRow("app -h") << "larkspire-duzi" << "-h" << "Usage: larkspire-duzi [options]\n";
    }

    void infoOptionsAnswerWithoutADisplay()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        const Run answer = run(_root + QStringLiteral("/usr/bin/") + program, {argument}, withoutDisplay(), 10'000);
        QVERIFY2(answer.exitCode == 0, answer.err);
        QVERIFY2(QString::fromUtf8(answer.out).startsWith(expected), answer.out);
        QVERIFY2(answer.err.isEmpty(), answer.err);
    }

    void packagedAppOpensItsWindow()
    {
        NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        ScopedNetns inside(pair.nsA);
        QVERIFY(inside.ok());
        RunningApp app(_root + QStringLiteral("/usr/bin/larkspire-duzi"));
        QVERIFY2(app.waitUntilServing(), "the packaged application did not start serving");

        QByteArray windows;
        QVERIFY2(app.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(app.pid)},
                             &windows),
                 "no window appeared");
        const QString window = QString::fromLatin1(windows.split('\n').first().trimmed());
        QByteArray name;
        QVERIFY(app.xdotool({QStringLiteral("getwindowname"), window}, &name));
        QCOMPARE(name.trimmed(), QByteArray("Larkspire Duzi"));
        // The desktop groups the window under its menu entry by its class.
        const QString entry = _root + QStringLiteral("/usr/share/applications/%1.desktop").arg(kAppId);
        const QString windowClass = desktopEntryValue(entry, QStringLiteral("StartupWMClass"));
        QByteArray ofThatClass;
        QVERIFY2(app.xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                              QString::number(app.pid), QStringLiteral("--class"),
                              QLatin1Char('^') + QRegularExpression::escape(windowClass) + QLatin1Char('$')},
                             &ofThatClass),
                 qPrintable(QStringLiteral("no window of class ") + windowClass));
        QVERIFY(ofThatClass.split('\n').contains(window.toLatin1()));

        app.terminate();
        QVERIFY(app.waitForExit(10'000));
        QCOMPARE(app.exitCode(), 0);
    }

private:
    QTemporaryDir _work;
    QString _deb, _root;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
