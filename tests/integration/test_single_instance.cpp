// One copy of the desktop application per user session, agreed on a D-Bus session bus of
// the test's own: first the class between two connections, then the real executable
// launched twice (inside a network namespace, so its discovery multicasts nowhere real).
#include "netns.h"
#include "private_bus.h"
#include "running_app.h"
#include "test_support.h"
#include "ui/single_instance.h"
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

const QString kId = QStringLiteral(LK_APP_ID);

// The desktop application on the offscreen platform with a home of its own.
struct Launch {
    QTemporaryDir home;
    QProcess process;

    Launch(const QString &busAddress)
    {
        QProcessEnvironment env = homeEnvironment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lk.ui.info=true"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(builtApp(), {});
    }
    ~Launch()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10'000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
    // Everything the application stored under its home: nothing until it has run.
    QStringList stored() const
    {
        return QDir(home.filePath(QStringLiteral(".config"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterClaimActivatesTheFirst()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        auto first = std::make_unique<SingleInstance>(kId, bus.connect(QStringLiteral("first")));
        QCOMPARE(first->claim(), SingleInstance::Role::first);
        QSignalSpy activations(first.get(), &SingleInstance::activationRequested);

        SingleInstance second(kId, bus.connect(QStringLiteral("second")));
        QCOMPARE(second.claim(), SingleInstance::Role::another);
        QTRY_COMPARE(activations.size(), 1);

        // The first has gone: the name is free again for the next launch.
        first.reset();
        SingleInstance third(kId, bus.connect(QStringLiteral("third")));
        QCOMPARE(third.claim(), SingleInstance::Role::first);
    }

    void withoutABusEachCopyRunsAlone()
    {
        SingleInstance alone(kId, QDBusConnection(QStringLiteral("never connected")));
        QCOMPARE(alone.claim(), SingleInstance::Role::noBus);
    }

    void objectPathFollowsTheId()
    {
        QCOMPARE(SingleInstance::objectPathFor(QStringLiteral("org.example.My-App")),
                 QStringLiteral("/org/example/My_App"));
    }

    void secondLaunchRaisesTheFirstAndEnds()
    {
        if (!QFile::exists(builtApp()))
            QFAIL("build larkspire-duzi first");
        NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        ScopedNetns inside(pair.nsA);
        QVERIFY(inside.ok());
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));

        Launch first(bus.address());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.interface()->isServiceRegistered(kId).value(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!first.stored().isEmpty(), 10'000); // it runs: preferences written

        Launch second(bus.address());
        QVERIFY2(second.process.waitForFinished(15'000), "the second launch did not end");
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        // It ended before building anything of its own: no preferences, no device id.
        QCOMPARE(second.stored(), QStringList());
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += first.process.readAllStandardError()).contains("asked this window to come forward"),
                                 10'000);
        QCOMPARE(first.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
