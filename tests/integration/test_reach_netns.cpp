// Reaching peers when multicast fails, and choosing the interfaces discovery uses, between
// real hosts: this process in one network namespace, `duzi receive` and python3-zeroconf
// in others, joined by veth pairs. Nothing leaves the namespaces.
#include "app_state/device_reach.h"
#include "app_state/network_settings.h"
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "app_state/remembered_devices.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include "manual_clock.h"
#include "netns.h"
#include "test_support.h"
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace std::chrono_literals;
using namespace lk;

namespace {

// Our own helper prefix, so these namespaces never clash with other tests'.
const QString kPrefix = QStringLiteral("nr");

bool ipRun(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), arguments);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning() << "ip" << arguments << p.readAll();
    return ok;
}

// A third host, joined to the pair's first namespace by a second veth link.
struct ThirdHost {
    explicit ThirdHost(const test::NetnsPair &pair)
        : ns(pair.nsA.left(pair.nsA.size() - 1) + QLatin1Char('c')),
          ifA(pair.ifA.left(pair.ifA.size() - 1) + QLatin1Char('d')),
          ifC(pair.ifA.left(pair.ifA.size() - 1) + QLatin1Char('c'))
    {
        ok = ipRun({QStringLiteral("netns"), QStringLiteral("add"), ns})
             && ipRun({QStringLiteral("link"), QStringLiteral("add"), ifA, QStringLiteral("type"), QStringLiteral("veth"),
                       QStringLiteral("peer"), QStringLiteral("name"), ifC})
             && ipRun({QStringLiteral("link"), QStringLiteral("set"), ifA, QStringLiteral("netns"), pair.nsA})
             && ipRun({QStringLiteral("link"), QStringLiteral("set"), ifC, QStringLiteral("netns"), ns})
             && ipRun({QStringLiteral("-n"), pair.nsA, QStringLiteral("addr"), QStringLiteral("add"),
                       QStringLiteral("198.18.78.1/24"), QStringLiteral("dev"), ifA})
             && ipRun({QStringLiteral("-n"), pair.nsA, QStringLiteral("link"), QStringLiteral("set"), ifA,
                       QStringLiteral("up"), QStringLiteral("multicast"), QStringLiteral("on")})
             && ipRun({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                       QStringLiteral("dev"), ifC})
             && ipRun({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), ifC, QStringLiteral("up"),
                       QStringLiteral("multicast"), QStringLiteral("on")})
             && ipRun({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                       QStringLiteral("up")})
             && ipRun({QStringLiteral("-n"), ns, QStringLiteral("route"), QStringLiteral("add"),
                       QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), ifC});
    }
    ~ThirdHost() { ipRun({QStringLiteral("netns"), QStringLiteral("del"), ns}); }
    QString ns, ifA, ifC;
    QString address = QStringLiteral("198.18.78.2");
    bool ok = false;
};

// One run of a program in a namespace, its output collected as it comes; every wait
// keeps the event loop turning.
class Run {
public:
    Run(const QString &ns, const QStringList &env, const QString &program, const QStringList &arguments)
    {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { _out += _process.readAllStandardOutput(); });
        QObject::connect(&_process, &QProcess::readyReadStandardError, [this] { _err += _process.readAllStandardError(); });
        _process.start(QStringLiteral("ip"), test::NetnsPair::execIn(ns, env, program, arguments));
        _process.waitForStarted(5000);
    }
    ~Run() { stop(); }
    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.closeWriteChannel();
        _process.kill();
        _process.waitForFinished(5000);
    }
    QString waitFor(const QString &pattern, int timeoutMs = 10000)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QString found;
        (void)QTest::qWaitFor([&] {
            const auto match = re.match(QString::fromUtf8(_out));
            if (!match.hasMatch())
                return false;
            found = match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
            return true;
        }, timeoutMs);
        return found;
    }
    int finish(int timeoutMs = 15000)
    {
        if (!QTest::qWaitFor([&] { return _process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        _out += _process.readAllStandardOutput();
        return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    }
    QByteArray out() const { return _out; }
    QString output() const { return QString::fromUtf8(_out + _err); }

private:
    QProcess _process;
    QByteArray _out, _err;
};

QString duzi()
{
    return QStringLiteral(LK_BINARY_DIR "/src/cli/duzi");
}

// `duzi receive` in `ns` on `port`, with its own configuration and name.
std::unique_ptr<Run> receiver(const QString &ns, const QString &configHome, const QString &name, int port,
                              const QStringList &env = {})
{
    auto run = std::make_unique<Run>(ns, QStringList{QStringLiteral("XDG_CONFIG_HOME=") + configHome} + env, duzi(),
                                     QStringList{QStringLiteral("receive"), QStringLiteral("--accept-all"),
                                                 QStringLiteral("--port"), QString::number(port),
                                                 QStringLiteral("--name"), name});
    return run;
}

RememberedDevices::Probe realProbe()
{
    return [](QString host, int port, std::chrono::milliseconds limit) {
        return reachDevice(PeerEndpoint{host, port}, nullptr, limit);
    };
}

} // namespace

class TestReachNetns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<QList<LkDevice>>(); }

    void peerWithoutMulticastIsReachedByAddressAndRemembered()
    {
        test::NetnsPair pair(kPrefix);
        LK_REQUIRE_NETNS(pair);
        // The peer's link carries no multicast: no multicast flag, no route to the groups.
        QVERIFY(ipRun({QStringLiteral("-n"), pair.nsB, QStringLiteral("route"), QStringLiteral("del"),
                       QStringLiteral("224.0.0.0/4")}));
        QVERIFY(ipRun({QStringLiteral("-n"), pair.nsB, QStringLiteral("link"), QStringLiteral("set"), pair.ifB,
                       QStringLiteral("multicast"), QStringLiteral("off")}));
        QTemporaryDir home;
        auto peer = receiver(pair.nsB, home.path(), QStringLiteral("Hidden Peer"), 53317);
        QVERIFY2(!peer->waitFor(QStringLiteral("^receiving as")).isNull(), qPrintable(peer->output()));

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd::Options options;
        options.interfaces = {pair.ifA};
        DnsSd dnsSd(options);
        Browser browser(QStringLiteral("self"), dnsSd);
        test::await(browser.start(), 5000);
        QTest::qWait(3000);
        QVERIFY2(browser.current().isEmpty(), "the peer was discovered although its multicast is off");

        const LkDevice reached = test::await(reachDevice(*parsePeerEndpoint(pair.addressB), &dnsSd, 5s), 10000);
        QCOMPARE(reached.displayName, QStringLiteral("Hidden Peer"));
        QCOMPARE(reached.address, pair.addressB);
        QCOMPARE(reached.port, 53317);

        test::TempPreferences preferences;
        ManualClock clock;
        RememberedDevices remembered(*preferences, clock, realProbe());
        remembered.remember(reached);
        remembered.setChecking(true);
        QTest::qWait(500);
        QVERIFY(remembered.list().at(0).reachable);

        peer->stop();
        clock.advance(RememberedDevices::kCheckInterval.count());
        QTRY_VERIFY_WITH_TIMEOUT(!remembered.list().at(0).reachable, 6000);
        // Kept across starts, with the address it was reached at.
        RememberedDevices again(*preferences, clock, realProbe());
        QCOMPARE(again.list().size(), 1);
        QCOMPARE(again.list().at(0).device.id, reached.id);
        QCOMPARE(again.list().at(0).device.address, pair.addressB);
        test::await(browser.dispose(), 5000);
    }

    void localNameIsResolvedByOurEngine()
    {
        test::NetnsPair pair(kPrefix);
        LK_REQUIRE_NETNS(pair);
        // The zeroconf peer owns "zc-peer.local" at the peer's address; a receiver listens there.
        Run zc(pair.nsB, {}, QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(LK_SOURCE_DIR "/tests/integration/zeroconf_peer.py"), QStringLiteral("register"),
                pair.addressB, QStringLiteral("Zc Peer"), QStringLiteral("53318"), QStringLiteral("zc-id")});
        QVERIFY2(!zc.waitFor(QStringLiteral("^registered")).isNull(), qPrintable(zc.output()));
        QTemporaryDir home;
        auto peer = receiver(pair.nsB, home.path(), QStringLiteral("Named Peer"), 53318,
                             {QStringLiteral("LARKSPIRE_INTERFACES=") + pair.ifB});
        QVERIFY2(!peer->waitFor(QStringLiteral("^receiving as")).isNull(), qPrintable(peer->output()));

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd::Options options;
        options.interfaces = {pair.ifA};
        DnsSd dnsSd(options);
        const auto address = test::await(dnsSd.resolveHost(QStringLiteral("zc-peer.local"), 5s), 10000);
        QVERIFY(address);
        QCOMPARE(address->toString(), pair.addressB);
        // Letter case does not matter to multicast DNS names.
        QVERIFY(test::await(dnsSd.resolveHost(QStringLiteral("ZC-Peer.local"), 5s), 10000));

        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!test::await(dnsSd.resolveHost(QStringLiteral("nobody-here.local"), 1500ms), 10000));
        QVERIFY(elapsed.elapsed() >= 1400 && elapsed.elapsed() < 5000);

        const LkDevice reached =
            test::await(reachDevice(*parsePeerEndpoint(QStringLiteral("zc-peer.local:53318")), &dnsSd, 5s), 10000);
        QCOMPARE(reached.displayName, QStringLiteral("Named Peer"));
        QCOMPARE(reached.address, pair.addressB);

        // The command line takes the same way, on the interfaces it is told.
        QTemporaryDir homeA;
        QFile file(homeA.filePath(QStringLiteral("note.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("hello") == 5);
        file.close();
        Run send(pair.nsA, {QStringLiteral("XDG_CONFIG_HOME=") + homeA.path()}, duzi(),
                 {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("zc-peer.local:53318"),
                  QStringLiteral("--interface"), pair.ifA, file.fileName()});
        QCOMPARE(send.finish(), 0);
        QVERIFY2(send.output().contains(QStringLiteral("Named Peer")), qPrintable(send.output()));

        try {
            test::await(reachDevice(*parsePeerEndpoint(QStringLiteral("nobody-here.local")), &dnsSd, 1s), 10000);
            QFAIL("an unknown name was reached");
        } catch (const ReachError &error) {
            QCOMPARE(error.failure(), ReachFailure::notFound);
        }
    }

    void cliChoosesInterfacesAndSendsToALocalName()
    {
        test::NetnsPair pair(kPrefix);
        LK_REQUIRE_NETNS(pair);
        ThirdHost third(pair);
        QVERIFY(third.ok);
        QTemporaryDir homeA, homeB, homeC;
        auto peerB = receiver(pair.nsB, homeB.path(), QStringLiteral("Peer On B"), 53317,
                              {QStringLiteral("LARKSPIRE_INTERFACES=") + pair.ifB});
        auto peerC = receiver(third.ns, homeC.path(), QStringLiteral("Peer On C"), 53317,
                              {QStringLiteral("LARKSPIRE_INTERFACES=") + third.ifC});
        QVERIFY2(!peerB->waitFor(QStringLiteral("^receiving as")).isNull(), qPrintable(peerB->output()));
        QVERIFY2(!peerC->waitFor(QStringLiteral("^receiving as")).isNull(), qPrintable(peerC->output()));

        const auto devicesOn = [&](const QStringList &interfaces) {
            QStringList arguments{QStringLiteral("devices"), QStringLiteral("--json"), QStringLiteral("--timeout"),
                                  QStringLiteral("2.5")};
            for (const QString &name : interfaces)
                arguments += {QStringLiteral("--interface"), name};
            Run run(pair.nsA, {QStringLiteral("XDG_CONFIG_HOME=") + homeA.path()}, duzi(), arguments);
            if (run.finish() != 0)
                return QStringList{QStringLiteral("failed: ") + run.output()};
            QStringList names;
            for (const QJsonValue &device : QJsonDocument::fromJson(run.out()).array())
                names.append(device.toObject().value(QStringLiteral("displayName")).toString());
            names.sort();
            return names;
        };
        QCOMPARE(devicesOn({pair.ifA}), QStringList{QStringLiteral("Peer On B")});
        QCOMPARE(devicesOn({third.ifA}), QStringList{QStringLiteral("Peer On C")});
        QCOMPARE(devicesOn({pair.ifA, third.ifA}), (QStringList{QStringLiteral("Peer On B"), QStringLiteral("Peer On C")}));

        Run unknownInterface(pair.nsA, {QStringLiteral("XDG_CONFIG_HOME=") + homeA.path()}, duzi(),
                    {QStringLiteral("devices"), QStringLiteral("--interface"), QStringLiteral("nosuchif0")});
        QCOMPARE(unknownInterface.finish(), 2);
        QVERIFY2(unknownInterface.output().contains(QStringLiteral("nosuchif0")), qPrintable(unknownInterface.output()));
    }

    // The settings' choice applied to a running announcement: it moves to the chosen link,
    // and the visibility switch takes it off the network and brings it back.
    void choiceAndVisibilityApplyAtOnce()
    {
        test::NetnsPair pair(kPrefix);
        LK_REQUIRE_NETNS(pair);
        ThirdHost third(pair);
        QVERIFY(third.ok);
        QTemporaryDir homeB, homeC;
        const auto seenFrom = [&](const QString &ns, const QString &iface, const QString &home) {
            Run run(ns, {QStringLiteral("XDG_CONFIG_HOME=") + home, QStringLiteral("LARKSPIRE_INTERFACES=") + iface}, duzi(),
                    {QStringLiteral("devices"), QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("2.5")});
            if (run.finish() != 0)
                return QStringList{QStringLiteral("failed: ") + run.output()};
            QStringList names;
            for (const QJsonValue &device : QJsonDocument::fromJson(run.out()).array())
                names.append(device.toObject().value(QStringLiteral("displayName")).toString());
            return names;
        };

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        test::TempPreferences preferences;
        DnsSd::Options options;
        options.interfaces = {pair.ifA};
        DnsSd dnsSd(options);
        NetworkSettings settings(*preferences, {}, [&]() -> DnsSd & { return dnsSd; });
        auto advertiser = std::make_shared<Advertiser>(
            std::make_shared<Identity>(QStringLiteral("id-a"), QStringLiteral("Chooser"), preferences.get()), 4242, dnsSd);
        test::await(advertiser->start(), 5000);
        settings.setAdvertiser(advertiser);
        const QStringList chooser{QStringLiteral("Chooser")};
        QCOMPARE(seenFrom(pair.nsB, pair.ifB, homeB.path()), chooser);
        QCOMPARE(seenFrom(third.ns, third.ifC, homeC.path()), QStringList());

        settings.setInterfaces({third.ifA});
        QCOMPARE(dnsSd.interfaceNames(), QStringList{third.ifA});
        QCOMPARE(seenFrom(third.ns, third.ifC, homeC.path()), chooser);
        QCOMPARE(seenFrom(pair.nsB, pair.ifB, homeB.path()), QStringList());

        settings.setVisible(false);
        QTest::qWait(500); // the goodbye goes out
        QCOMPARE(seenFrom(third.ns, third.ifC, homeC.path()), QStringList());
        settings.setVisible(true);
        QCOMPARE(seenFrom(third.ns, third.ifC, homeC.path()), chooser);

        // Both kept.
        NetworkSettings again(*preferences, {}, [&]() -> DnsSd & { return dnsSd; });
        QCOMPARE(again.interfaces(), QStringList{third.ifA});
        QVERIFY(again.visible());
        settings.setAdvertiser(nullptr);
        test::await(advertiser->stop(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestReachNetns)
#include "test_reach_netns.moc"
