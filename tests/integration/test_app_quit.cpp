// The desktop application ended as a logout ends it (SIGTERM), run as a user runs it:
// the real executable on an X server (xvfb-run), inside a network namespace of its own
// so that its discovery multicasts nowhere real and the default port is free. Peers are
// curl processes in the same namespace.
#include "http_test_client.h"
#include "netns.h"
#include "receive_harness.h"
#include "running_app.h"
#include "test_support.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

QString baseUrl(const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(kDefaultPort).arg(path);
}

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
        if (!QFile::exists(builtApp()))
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
