// Reaching a peer by address and remembering it: what is accepted as an address, the
// device-info request against real servers on loopback (a real receive server, nothing
// listening, a silent listener, servers that are not ours), and the remembered list in
// a preferences file, checked on a hand-moved clock against a real server.
#include "app_state/device_reach.h"
#include "app_state/remembered_devices.h"
#include "manual_clock.h"
#include "receive_harness.h"
#include "test_support.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;
using lk::LkDevice;
using lk::PeerEndpoint;
using lk::ReachError;
using lk::ReachFailure;
using lk::RememberedDevices;


namespace {

// Accepts connections and answers each with `answer` once a request head is in (never
// when it is empty).
class FakeListener : public QObject {
public:
    explicit FakeListener(QByteArray answer) : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _buffer[socket] += socket->readAll();
                    if (!_buffer[socket].contains("\r\n\r\n") || _answer.isEmpty())
                        return;
                    socket->write(_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
    QByteArray _answer;
    QHash<QTcpSocket *, QByteArray> _buffer;
};

QByteArray httpAnswer(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\ncontent-type: " + type + "\r\ncontent-length: "
        + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
}

// The failure reachDevice ends with, or nullopt when it reached a device.
std::optional<ReachFailure> failureOf(PeerEndpoint endpoint, std::chrono::milliseconds limit = 2000ms)
{
    try {
        lk::test::await(lk::reachDevice(endpoint, nullptr, limit), 10000);
    } catch (const ReachError &error) {
        return error.failure();
    }
    return std::nullopt;
}

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when `server` goes
}

LkDevice device(const QString &id, const QString &address, int port)
{
    LkDevice d;
    d.id = id;
    d.displayName = QStringLiteral("Peer ") + id;
    d.kind = lk::DeviceKind::desktop;
    d.address = address;
    d.port = port;
    d.platform = QStringLiteral("linux");
    return d;
}

} // namespace

class TestDeviceReach : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesAddresses_data();
    void parsesAddresses();
    void reachesARealServer();
    void namesEachFailure();
    void oneLimitCoversTheWholeRequest();
    void remembersInThePreferences();
    void skipsDamagedEntries();
    void checksWhileOnAndMarksUnreachable();
    void followsDiscoveryAndMerges();
};

void TestDeviceReach::parsesAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: rejected
    QTest::addColumn<int>("port");
    QTest::newRow("ipv4") << "198.18.0.2" << "198.18.0.2" << 53317;
    QTest::newRow("ipv4 with port") << " 198.18.0.2:8080 " << "198.18.0.2" << 8080;
    QTest::newRow("local name") << "nas.local" << "nas.local" << 53317;
    QTest::newRow("local name, trailing dot, port") << "Nas-2.local.:1" << "Nas-2.local" << 1;
    QTest::newRow("plain host") << "laptop" << "laptop" << 53317;
    QTest::newRow("dns name") << "pc.example.org:65535" << "pc.example.org" << 65535;
    QTest::newRow("empty") << "" << "" << 0;
    QTest::newRow("octet over 255") << "198.18.0.256" << "" << 0;
    QTest::newRow("three octets") << "198.18.0" << "" << 0;
    QTest::newRow("port 0") << "198.18.0.2:0" << "" << 0;
    QTest::newRow("port too big") << "198.18.0.2:65536" << "" << 0;
    QTest::newRow("port not a number") << "198.18.0.2:http" << "" << 0;
    QTest::newRow("signed port") << "198.18.0.2:+80" << "" << 0;
    QTest::newRow("empty port") << "nas.local:" << "" << 0;
    QTest::newRow("ipv6") << "fe80::1" << "" << 0;
    QTest::newRow("url") << "http://198.18.0.2" << "" << 0;
    QTest::newRow("space inside") << "my pc.local" << "" << 0;
    QTest::newRow("leading hyphen label") << "-pc.local" << "" << 0;
    QTest::newRow("empty label") << "pc..local" << "" << 0;
    QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + ".local" << "" << 0;
}

void TestDeviceReach::parsesAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto endpoint = lk::parsePeerEndpoint(text);
    if (host.isEmpty()) {
        QVERIFY2(!endpoint, qPrintable(endpoint ? endpoint->host : QString()));
        return;
    }
    QVERIFY(endpoint);
    QCOMPARE(endpoint->host, host);
    QCOMPARE(endpoint->port, port);
}

void TestDeviceReach::reachesARealServer()
{
    lk::test::ReceiveHarness harness;
    const LkDevice reached =
        lk::test::await(lk::reachDevice(PeerEndpoint{QStringLiteral("127.0.0.1"), harness.port}, nullptr, 3000ms));
    QCOMPARE(reached.id, harness.identity->id());
    QCOMPARE(reached.displayName, harness.identity->displayName());
    QCOMPARE(reached.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(reached.port, harness.port);
    QCOMPARE(reached.kind, lk::DeviceKind::desktop);

    // A host name goes to the system's resolver.
    const LkDevice byName =
        lk::test::await(lk::reachDevice(PeerEndpoint{QStringLiteral("localhost"), harness.port}, nullptr, 3000ms));
    QCOMPARE(byName.id, harness.identity->id());
}

void TestDeviceReach::namesEachFailure()
{
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), closedPort()}), ReachFailure::refused);

    FakeListener notFound(httpAnswer("404 Not Found", "text/plain", "no such route"));
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), notFound.port()}), ReachFailure::notOurs);
    FakeListener webPage(httpAnswer("200 OK", "text/html", "<html>router</html>"));
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), webPage.port()}), ReachFailure::notOurs);
    FakeListener noId(httpAnswer("200 OK", "application/json", R"({"displayName":"x","port":1})"));
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), noId.port()}), ReachFailure::notOurs);
    FakeListener emptyId(httpAnswer("200 OK", "application/json", R"({"id":""})"));
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), emptyId.port()}), ReachFailure::notOurs);
    // A well-formed document that would need 4 MiB held to read: refused past 64 KiB.
    FakeListener huge(httpAnswer("200 OK", "application/json",
                                 R"({"id":"a1","displayName":"big","pad":")" + QByteArray(4 << 20, 'a') + "\"}"));
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), huge.port()}), ReachFailure::notOurs);
    FakeListener notHttp("SSH-2.0-OpenSSH_9.6\r\n\r\n");
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), notHttp.port()}), ReachFailure::notOurs);
}

void TestDeviceReach::oneLimitCoversTheWholeRequest()
{
    FakeListener silent({});
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(failureOf({QStringLiteral("127.0.0.1"), silent.port()}, 300ms), ReachFailure::timedOut);
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
}

void TestDeviceReach::remembersInThePreferences()
{
    lk::test::TempPreferences preferences;
    lk::ManualClock clock;
    const RememberedDevices::Probe probe = [](QString host, int port, std::chrono::milliseconds limit) {
        return lk::reachDevice(PeerEndpoint{host, port}, nullptr, limit);
    };
    {
        RememberedDevices remembered(*preferences, clock, probe);
        remembered.remember(device(QStringLiteral("a"), QStringLiteral("198.18.0.2"), 53317));
        remembered.remember(device(QStringLiteral("b"), QStringLiteral("nas.example.org"), 8080));
        // The same id again replaces it in place.
        remembered.remember(device(QStringLiteral("a"), QStringLiteral("198.18.0.3"), 53318));
        remembered.forget(QStringLiteral("nobody"));
    }
    RememberedDevices again(*preferences, clock, probe);
    QCOMPARE(again.list().size(), 2);
    QCOMPARE(again.list().at(0).device.id, QStringLiteral("a"));
    QCOMPARE(again.list().at(0).device.address, QStringLiteral("198.18.0.3"));
    QCOMPARE(again.list().at(0).device.port, 53318);
    QCOMPARE(again.list().at(0).device.displayName, QStringLiteral("Peer a"));
    QCOMPARE(again.list().at(0).device.platform.value_or(QString()), QStringLiteral("linux"));
    QCOMPARE(again.list().at(1).device.address, QStringLiteral("nas.example.org"));
    again.forget(QStringLiteral("a"));
    RememberedDevices third(*preferences, clock, probe);
    QCOMPARE(third.list().size(), 1);
    QCOMPARE(third.list().at(0).device.id, QStringLiteral("b"));
}

void TestDeviceReach::skipsDamagedEntries()
{
    lk::test::TempPreferences preferences;
    lk::ManualClock clock;
    const RememberedDevices::Probe probe = [](QString host, int port, std::chrono::milliseconds limit) {
        return lk::reachDevice(PeerEndpoint{host, port}, nullptr, limit);
    };
    preferences->setString(RememberedDevices::kKey, QStringLiteral("[{\"id\":"));
    QCOMPARE(RememberedDevices(*preferences, clock, probe).list().size(), 0);

    const QByteArray mixed = R"([
        {"id":"good","displayName":"Good","address":"198.18.0.2","port":53317},
        "text",
        {"displayName":"no id","address":"198.18.0.3","port":53317},
        {"id":"no address","port":53317},
        {"id":"bad port","address":"198.18.0.4","port":70000},
        {"id":"port as text","address":"198.18.0.4","port":"53317"},
        {"id":"name as number","displayName":5,"address":"198.18.0.5","port":53317},
        {"id":"good","address":"198.18.0.9","port":1},
        {"id":"second","address":"198.18.0.6","port":1}
    ])";
    preferences->setString(RememberedDevices::kKey, QString::fromUtf8(mixed));
    RememberedDevices remembered(*preferences, clock, probe);
    QCOMPARE(remembered.list().size(), 2);
    QCOMPARE(remembered.list().at(0).device.address, QStringLiteral("198.18.0.2"));
    QCOMPARE(remembered.list().at(1).device.id, QStringLiteral("second"));
}

void TestDeviceReach::checksWhileOnAndMarksUnreachable()
{
    lk::test::TempPreferences preferences;
    lk::ManualClock clock;
    int probes = 0;
    const RememberedDevices::Probe probe = [&probes](QString host, int port, std::chrono::milliseconds limit) {
        ++probes;
        return lk::reachDevice(PeerEndpoint{host, port}, nullptr, limit);
    };
    auto harness = std::make_unique<lk::test::ReceiveHarness>();
    FakeListener other(httpAnswer("200 OK", "application/json", R"({"id":"someone else"})"));
    RememberedDevices remembered(*preferences, clock, probe);
    remembered.remember(device(harness->identity->id(), QStringLiteral("127.0.0.1"), harness->port));
    remembered.remember(device(QStringLiteral("moved"), QStringLiteral("127.0.0.1"), other.port()));
    QSignalSpy changed(&remembered, &RememberedDevices::changed);

    // Off: nothing is asked, however long.
    clock.advance(60'000);
    QCOMPARE(probes, 0);

    remembered.setChecking(true);
    QCOMPARE(probes, 2); // both at once, at once
    // Another device answering at the remembered address is not the one remembered.
    QTRY_VERIFY(!remembered.list().at(1).reachable);
    QVERIFY(remembered.list().at(0).reachable);

    lk::test::await(harness->server->stop());
    harness.reset();
    clock.advance(RememberedDevices::kCheckInterval.count() - 1);
    QCOMPARE(probes, 2);
    clock.advance(1);
    QCOMPARE(probes, 4);
    QTRY_VERIFY(!remembered.list().at(0).reachable);
    QVERIFY(changed.count() >= 2);

    remembered.setChecking(false);
    clock.advance(10 * RememberedDevices::kCheckInterval.count());
    QCOMPARE(probes, 4);
    // Reachability is not stored: a fresh start shows every device as it was added.
    QVERIFY(RememberedDevices(*preferences, clock, probe).list().at(0).reachable);
}

void TestDeviceReach::followsDiscoveryAndMerges()
{
    lk::test::TempPreferences preferences;
    lk::ManualClock clock;
    const RememberedDevices::Probe probe = [](QString host, int port, std::chrono::milliseconds limit) {
        return lk::reachDevice(PeerEndpoint{host, port}, nullptr, limit);
    };
    RememberedDevices remembered(*preferences, clock, probe);
    remembered.remember(device(QStringLiteral("a"), QStringLiteral("198.18.0.2"), 53317));
    remembered.remember(device(QStringLiteral("b"), QStringLiteral("198.18.0.3"), 53317));

    const LkDevice discoveredA = device(QStringLiteral("a"), QStringLiteral("198.18.1.7"), 53320);
    const LkDevice discoveredC = device(QStringLiteral("c"), QStringLiteral("198.18.1.8"), 53317);
    remembered.follow({discoveredC, discoveredA});
    QCOMPARE(remembered.list().at(0).device.address, QStringLiteral("198.18.1.7"));
    QCOMPARE(remembered.list().at(0).device.port, 53320);
    QCOMPARE(RememberedDevices(*preferences, clock, probe).list().at(0).device.address, QStringLiteral("198.18.1.7"));

    const QVariantList merged =
        remembered.merged({QVariant::fromValue(discoveredC), QVariant::fromValue(discoveredA)});
    QCOMPARE(merged.size(), 3);
    QStringList ids;
    QList<bool> rememberedFlags;
    for (const QVariant &entry : merged) {
        ids.append(entry.toMap().value(QStringLiteral("device")).value<LkDevice>().id);
        rememberedFlags.append(entry.toMap().value(QStringLiteral("remembered")).toBool());
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(rememberedFlags, (QList<bool>{false, false, true}));
}

QTEST_GUILESS_MAIN(TestDeviceReach)
#include "test_device_reach.moc"
