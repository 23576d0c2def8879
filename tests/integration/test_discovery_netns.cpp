// Discovery between two hosts: this process lives in one network namespace, a peer
// (this executable re-run with "--peer", or python3-zeroconf) in another, joined by a
// veth pair. Real sockets, real multicast, nothing leaves the namespaces.
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include "discovery_peer.h"
#include "netns.h"
#include "test_support.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString zeroconfScript()
{
    return QStringLiteral(LK_SOURCE_DIR "/tests/integration/zeroconf_peer.py");
}

// A child process whose stdout is read line by line.
class Child {
public:
    explicit Child(const QStringList &ipArguments) : Child(QStringLiteral("ip"), ipArguments) {}
    Child(const QString &program, const QStringList &arguments)
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine())
                _lines.append(_process.readLine().trimmed());
        });
        _process.start(program, arguments);
    }
    ~Child()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.closeWriteChannel(); // peers leave (politely) when their input ends
        if (!_process.waitForFinished(5000))
            _process.kill();
        _process.waitForFinished(2000);
    }
    void send(const QByteArray &line) { _process.write(line + '\n'); }
    void kill()
    {
        _process.kill();
        _process.waitForFinished(5000);
    }
    // Waits for the next line starting with `prefix`; returns the rest (null on timeout).
    QByteArray next(const QByteArray &prefix, int timeoutMs = 10000)
    {
        QByteArray found;
        (void)QTest::qWaitFor([&] {
            while (_read < _lines.size()) {
                const QByteArray line = _lines[_read++];
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size()).trimmed();
                    if (found.isNull())
                        found = QByteArray("");
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        return found;
    }

private:
    QProcess _process;
    QList<QByteArray> _lines;
    int _read = 0;
};

QStringList peerCommand(const lk::test::NetnsPair &pair, const QStringList &env = {})
{
    return lk::test::NetnsPair::execIn(pair.nsB, QStringList{QStringLiteral("LARKSPIRE_INTERFACES=") + pair.ifB} + env,
                                       QCoreApplication::applicationFilePath(), {QStringLiteral("--peer")});
}

DnsSd::Options sideA(const lk::test::NetnsPair &pair)
{
    DnsSd::Options options;
    options.interfaces = {pair.ifA};
    return options;
}

QList<QByteArray> txtStrings(const QByteArray &hex)
{
    QList<QByteArray> strings;
    const QByteArray raw = QByteArray::fromHex(hex);
    for (int i = 0; i < raw.size();) {
        const int length = uchar(raw[i]);
        strings.append(raw.mid(i + 1, length));
        i += 1 + length;
    }
    return strings;
}

// A command run with the system responder's bus inside namespace `ns`.
QStringList withSystemBus(const QString &ns, const QString &busDir, const QString &program, const QStringList &arguments)
{
    return lk::test::NetnsPair::execIn(ns, {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=unix:path=") + busDir + QStringLiteral("/bus")},
                                       program, arguments);
}

QStringList listedIds(const QJsonArray &list)
{
    QStringList ids;
    for (const auto &d : list)
        ids.append(d.toObject().value(QStringLiteral("id")).toString());
    ids.sort();
    return ids;
}

} // namespace

class TestDiscoveryNetns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<QList<LkDevice>>(); }

    void peerIsResolvedWithEverythingAndOwnAnnouncementIsNotListed()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child peer(peerCommand(pair));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("advertise peer-b 4242 Peer B. ünï");
        QCOMPARE(peer.next("announced"), QStringLiteral("Peer B. ünï").toUtf8());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        test::TempPreferences prefs;
        DnsSd dnsSd(sideA(pair));
        Advertiser mine(std::make_shared<Identity>(QStringLiteral("self-a"), QStringLiteral("Self A"), prefs.get()), 1111, dnsSd);
        test::await(mine.start(), 5000);

        // The facility itself sees both announcements, with the TXT strings in order.
        auto discovery = dnsSd.makeDiscovery(QStringLiteral("_larkspire._tcp"));
        QHash<QString, DnsSdService> resolved;
        QObject::connect(discovery.get(), &DnsSdDiscovery::event, [&](const DnsSdEvent &e) {
            if (e.type == DnsSdEventType::serviceFound)
                discovery->resolve(*e.service);
            if (e.type == DnsSdEventType::serviceResolved)
                resolved.insert(e.service->name, *e.service);
        });
        test::await(discovery->prepare());
        test::await(discovery->start());

        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        QTRY_VERIFY_WITH_TIMEOUT(resolved.contains(QStringLiteral("Self A")) && resolved.contains(QStringLiteral("Peer B. ünï")), 5000);
        const DnsSdService service = resolved.value(QStringLiteral("Peer B. ünï"));
        QCOMPARE(service.host, std::optional<QString>(pair.addressB));
        QCOMPARE(service.port, 4242);
        const QList<std::pair<QString, QString>> expected = {{"id", "peer-b"}, {"displayName", "Peer B. ünï"},
                                                             {"kind", "desktop"}, {"platform", "linux"}, {"version", "1"}};
        QCOMPARE(service.attributes, expected);

        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);
        const LkDevice d = browser.current().first();
        QCOMPARE(d.id, QStringLiteral("peer-b"));
        QCOMPARE(d.displayName, QStringLiteral("Peer B. ünï"));
        QCOMPARE(d.kind, DeviceKind::desktop);
        QCOMPARE(d.address, pair.addressB);
        QCOMPARE(d.port, 4242);
        QCOMPARE(d.platform, std::optional<QString>(QStringLiteral("linux")));
        QCOMPARE(d.protocolVersion, 1);
        test::await(browser.dispose());
    }

    void stoppedPeerIsGoneAtOnce()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child peer(peerCommand(pair));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("advertise peer-b 4242 Stopping");
        QVERIFY(!peer.next("announced").isNull());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd dnsSd(sideA(pair));
        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        peer.send("stop");
        QTRY_VERIFY_WITH_TIMEOUT(browser.current().isEmpty(), 5000);
        // Gone through its goodbye (records are dropped one second after it), long
        // before its 120-second records would have run out.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        test::await(browser.dispose());
    }

    void killedPeerIsGoneWhenItsRecordsExpire()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child peer(peerCommand(pair, {QStringLiteral("LARKSPIRE_MDNS_HOST_TTL=3"), QStringLiteral("LARKSPIRE_MDNS_TTL=3")}));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("advertise peer-b 4242 Crashing");
        QVERIFY(!peer.next("announced").isNull());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd dnsSd(sideA(pair));
        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        peer.kill(); // no goodbye
        QTRY_VERIFY_WITH_TIMEOUT(browser.current().isEmpty(), 8000);
        QVERIFY2(clock.elapsed() <= 3500, qPrintable(QString::number(clock.elapsed())));
        test::await(browser.dispose());
    }

    void renamedPeerIsAnnouncedAnewAndStaysListed()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child peer(peerCommand(pair));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("advertise peer-b 4242 Before");
        QVERIFY(!peer.next("announced").isNull());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd dnsSd(sideA(pair));
        auto discovery = dnsSd.makeDiscovery(QStringLiteral("_larkspire._tcp"));
        QStringList lost;
        QObject::connect(discovery.get(), &DnsSdDiscovery::event, [&](const DnsSdEvent &e) {
            if (e.type == DnsSdEventType::serviceLost)
                lost.append(e.service->name);
        });
        test::await(discovery->start());
        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().value(0).displayName, QStringLiteral("Before"), 5000);

        peer.send("advertise peer-b 4242 After");
        QCOMPARE(peer.next("announced"), QByteArray("After"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().value(0).displayName, QStringLiteral("After"), 5000);
        // The old name's removal comes after the new one is listed, and keeps it.
        QTRY_COMPARE_WITH_TIMEOUT(lost, QStringList{QStringLiteral("Before")}, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(browser.current().size(), 1);
        QCOMPARE(browser.current().first().displayName, QStringLiteral("After"));
        test::await(browser.dispose());
    }

    void peerBrowserListsOurAnnouncement()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child peer(peerCommand(pair));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("browse peer-b");

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        test::TempPreferences prefs;
        DnsSd dnsSd(sideA(pair));
        Advertiser ours(std::make_shared<Identity>(QStringLiteral("self-a"), QStringLiteral("Ours. ünï"), prefs.get()), 5555, dnsSd);
        test::await(ours.start(), 5000);
        QJsonArray list;
        for (int i = 0; i < 20 && list.isEmpty(); ++i) {
            const QByteArray json = peer.next("list");
            QVERIFY(!json.isNull());
            list = QJsonDocument::fromJson(json).array();
        }
        QCOMPARE(list.size(), 1);
        const QJsonObject d = list.first().toObject();
        QCOMPARE(d.value(QStringLiteral("id")).toString(), QStringLiteral("self-a"));
        QCOMPARE(d.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ours. ünï"));
        QCOMPARE(d.value(QStringLiteral("address")).toString(), pair.addressA);
        QCOMPARE(d.value(QStringLiteral("port")).toInt(), 5555);
        QCOMPARE(d.value(QStringLiteral("kind")).toString(), QStringLiteral("desktop"));
    }

    void zeroconfResolvesOurAnnouncementWithTheExactTxt()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child zc(test::NetnsPair::execIn(pair.nsB, {}, kPython, {zeroconfScript(), QStringLiteral("browse"), pair.addressB, QStringLiteral("20")}));
        QVERIFY(!zc.next("ready").isNull());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        test::TempPreferences prefs;
        DnsSd dnsSd(sideA(pair));
        Advertiser ours(std::make_shared<Identity>(QStringLiteral("self-a"), QStringLiteral("Ours ünï"), prefs.get()), 5555, dnsSd);
        test::await(ours.start(), 5000);
        const QJsonObject resolved = QJsonDocument::fromJson(zc.next("resolved", 15000)).object();
        QCOMPARE(resolved.value(QStringLiteral("name")).toString(), QStringLiteral("Ours ünï._larkspire._tcp.local."));
        QCOMPARE(resolved.value(QStringLiteral("addresses")).toArray(), QJsonArray{pair.addressA});
        QCOMPARE(resolved.value(QStringLiteral("port")).toInt(), 5555);
        QCOMPARE(txtStrings(resolved.value(QStringLiteral("txt")).toString().toLatin1()),
                 (QList<QByteArray>{"id=self-a", QStringLiteral("displayName=Ours ünï").toUtf8(), "kind=desktop",
                                    "platform=linux", "version=1"}));
        // Our goodbye reaches it too.
        test::await(ours.stop());
        QVERIFY(!zc.next("removed", 5000).isNull());
    }

    void ourBrowserListsAZeroconfService()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Child zc(test::NetnsPair::execIn(pair.nsB, {}, kPython,
                                         {zeroconfScript(), QStringLiteral("register"), pair.addressB, QStringLiteral("Zc Peer"),
                                          QStringLiteral("4242"), QStringLiteral("zc1")}));
        QVERIFY(!zc.next("registered", 15000).isNull());

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd dnsSd(sideA(pair));
        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);
        const LkDevice d = browser.current().first();
        QCOMPARE(d.id, QStringLiteral("zc1"));
        QCOMPARE(d.displayName, QStringLiteral("Zc Peer")); // no attribute: the service name
        QCOMPARE(d.address, pair.addressB);
        QCOMPARE(d.port, 4242);
        QCOMPARE(d.kind, DeviceKind::unknown);
        zc.send("unregister");
        // Its goodbyes are out once it says so; the peer goes one second after them.
        QVERIFY(!zc.next("unregistered", 10000).isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(browser.current().isEmpty(),
                                  qPrintable(QStringLiteral("still listed: ") + browser.current().value(0).displayName), 5000);
        test::await(browser.dispose());
    }

    // With the system's responder running on our host and bound to the same port (as on
    // most Linux desktops), we still announce, answer and browse, both ways, and it
    // lists our service; its own service is listed by our browsers on both hosts.
    void coexistsWithTheSystemResponder()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        if (QStandardPaths::findExecutable(QStringLiteral("avahi-daemon"), {QStringLiteral("/usr/sbin")}).isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("avahi-daemon is not installed (scripts/setup-deps)");
            QSKIP("avahi-daemon is not installed (scripts/setup-deps)");
        }
        QTemporaryDir busDir;
        QVERIFY(busDir.isValid());
        Child system(QStringLiteral("bash"), {QStringLiteral(LK_SOURCE_DIR "/tests/integration/system_responder.sh"), pair.nsA,
                                              pair.ifA, busDir.path()});
        QVERIFY(!system.next("ready", 20000).isNull());
        Child published(withSystemBus(pair.nsA, busDir.path(), QStringLiteral("avahi-publish"),
                                      {QStringLiteral("-s"), QStringLiteral("System Peer"), QStringLiteral("_larkspire._tcp"),
                                       QStringLiteral("4244"), QStringLiteral("id=sys1"), QStringLiteral("displayName=System Peer"),
                                       QStringLiteral("kind=desktop")}));
        Child peer(peerCommand(pair));
        QVERIFY(!peer.next("ready").isNull());
        peer.send("advertise peer-b 4243 Peer B");
        QVERIFY(!peer.next("announced", 15000).isNull());
        peer.send("browse peer-b");

        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        test::TempPreferences prefs;
        DnsSd dnsSd(sideA(pair));
        Advertiser ours(std::make_shared<Identity>(QStringLiteral("self-a"), QStringLiteral("Ours"), prefs.get()), 5555, dnsSd);
        test::await(ours.start(), 5000);
        Browser browser(QStringLiteral("self-a"), dnsSd);
        test::await(browser.start());
        auto ourList = [&] {
            QStringList ids;
            for (const auto &d : browser.current())
                ids.append(d.id);
            ids.sort();
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ourList(), (QStringList{QStringLiteral("peer-b"), QStringLiteral("sys1")}), 8000);

        // The other host's browser lists us and the system responder's service.
        QStringList theirList;
        for (int i = 0; i < 20 && theirList != QStringList{QStringLiteral("self-a"), QStringLiteral("sys1")}; ++i) {
            const QByteArray json = peer.next("list");
            QVERIFY2(!json.isNull(), qPrintable(theirList.join(QLatin1Char(','))));
            theirList = listedIds(QJsonDocument::fromJson(json).array());
        }
        QCOMPARE(theirList, (QStringList{QStringLiteral("self-a"), QStringLiteral("sys1")}));

        // The system responder's own browser resolves our service on this host.
        QByteArray ourLine;
        for (int attempt = 0; attempt < 5 && ourLine.isEmpty(); ++attempt) {
            QProcess browse;
            const QStringList command = withSystemBus(pair.nsA, busDir.path(), QStringLiteral("avahi-browse"),
                                                      {QStringLiteral("-rpt"), QStringLiteral("_larkspire._tcp")});
            browse.start(QStringLiteral("ip"), command);
            QVERIFY(browse.waitForFinished(10000));
            for (const QByteArray &line : browse.readAllStandardOutput().split('\n')) {
                if (line.startsWith("=;") && line.contains(";Ours;"))
                    ourLine = line;
            }
        }
        QVERIFY2(!ourLine.isEmpty(), "avahi-browse did not resolve our service");
        QVERIFY(ourLine.contains((';' + pair.addressA + QStringLiteral(";5555;")).toUtf8()));
        QVERIFY(ourLine.contains("\"id=self-a\""));
        test::await(browser.dispose());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Re-run inside the other namespace as the peer.
    if (argc > 1 && qstrcmp(argv[1], "--peer") == 0)
        return lk::test::runDiscoveryPeer();
    TestDiscoveryNetns test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_discovery_netns.moc"
