// The browser against a real facility on an in-process link, fed with announcements
// injected as if from other hosts, and with a real advertiser beside it.
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include "discovery/mdns/wire.h"
#include "mdns_test_link.h"
#include "test_support.h"
#include <QSignalSpy>
#include <QtTest>

using namespace lk;
using namespace lk::mdns;

namespace {

// The service type as three labels; announcement() joins each instance label onto it.
const Name kType = {"_larkspire", "_tcp", "local"};
// The id the browser treats as its own; announcements carrying id=own-id are never listed.
const QString kOwnId = QStringLiteral("own-id");

// A peer's whole announcement (TTL 0 for its goodbye).
QByteArray announcement(const QByteArray &label, const QList<QByteArray> &txt, quint16 port, quint32 ttl = 120,
                        const QString &ip = QStringLiteral("10.0.0.9"))
{
    // The instance name is the label followed by the three type labels.
    const Name instance = joinNames({label}, kType);
    // The host label is the hex of the label's first 20 bytes, e.g. "One" gives "host-4f6e65", so
    // short distinct labels get distinct hosts.
    const Name host = {"host-" + label.left(20).toHex(), "local"};
    Message m;
    // Marked as an authoritative response, the way an announcement is sent.
    m.flags = kFlagResponse | kFlagAuthoritative;
    // All four records go in one packet with the same TTL, so one injection resolves the peer
    // fully, and TTL 0 says goodbye to all four.
    m.answers.append(Record::ptr(kType, instance, ttl));
    m.answers.append(Record::srv(instance, port, host, ttl));
    m.answers.append(Record::txtRecord(instance, txt, ttl));
    m.answers.append(Record::a(host, QHostAddress(ip), ttl));
    return writeMessage(m);
}

// Keeps the published order, so comparisons check order as well as membership.
QStringList ids(const QList<LkDevice> &devices)
{
    QStringList out;
    for (const auto &d : devices)
        out.append(d.id);
    return out;
}

struct Fixture {
    test::MdnsTestLink link;
    DnsSd dnsSd{link.options(QStringLiteral("10.0.0.2"))};
    Browser browser{kOwnId, dnsSd};
    QSignalSpy spy{&browser, &Browser::listPublished};

    // start() is awaited here, so each test begins with the browser running.
    Fixture() { test::await(browser.start()); }
    void inject(const QByteArray &packet) { link.inject(packet, QStringLiteral("10.0.0.9")); }
    // Precondition: the spy holds at least one signal. Reads the first argument of the most recent
    // publish.
    QList<LkDevice> lastList() const { return spy.last().first().value<QList<LkDevice>>(); }
    // Waits until the published list holds exactly `expected` ids.
    bool waitFor(const QStringList &expected)
    {
        // Polls for up to 5 s. An earlier list with the right ids also satisfies it, which is why
        // some tests also check the spy's count.
        return QTest::qWaitFor([&] { return !spy.isEmpty() && ids(lastList()) == expected; }, 5000);
    }
};

} // namespace

class TestBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registers the list type so the spy can store its arguments.
    void initTestCase() { qRegisterMetaType<QList<LkDevice>>(); }

    void listsAResolvedPeerWithEveryField()
    {
        Fixture f;
        QVERIFY(f.waitFor({})); // start() publishes the empty list first, asynchronously
        // Exactly one publish before any peer has appeared.
        QCOMPARE(f.spy.size(), 1);
        // The dot and the non-ASCII letters in displayName must pass through unchanged.
        f.inject(announcement("Peer One", {"id=p1", "displayName=Anna. ünï", "kind=mobile", "platform=android", "version=1"}, 4242));
        QVERIFY(f.waitFor({QStringLiteral("p1")}));
        const LkDevice d = f.lastList().first();
        QCOMPARE(d.displayName, QStringLiteral("Anna. ünï"));
        QCOMPARE(d.kind, DeviceKind::mobile);
        // The address comes from the A record, not from the packet's source.
        QCOMPARE(d.address, QStringLiteral("10.0.0.9"));
        QCOMPARE(d.port, 4242);
        QCOMPARE(d.platform, std::optional<QString>(QStringLiteral("android")));
        QCOMPARE(d.protocolVersion, 1);
        QCOMPARE(f.browser.current().size(), 1);
    }

    void attributesBecomeDeviceFields_data()
    {
        QTest::addColumn<QList<QByteArray>>("txt");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("version");
        // The browser's own id is filtered out.
        QTest::newRow("own announcement") << QList<QByteArray>{"id=own-id", "displayName=Me"} << false << "" << 0 << 0;
        // An announcement without an id is not listed.
        QTest::newRow("no id") << QList<QByteArray>{"displayName=Nobody"} << false << "" << 0 << 0;
        // An empty displayName stays empty; an absent kind gives unknown, and an absent version
        // gives 1.
        QTest::newRow("empty displayName kept") << QList<QByteArray>{"id=x", "displayName="} << true << "" << int(DeviceKind::unknown) << 1;
        // Without displayName the instance label is used instead.
        QTest::newRow("no displayName: service name") << QList<QByteArray>{"id=x", "kind=desktop"} << true << "Svc. Name" << int(DeviceKind::desktop) << 1;
        // Kind is matched case-sensitively, so "Desktop" gives unknown.
        QTest::newRow("kind differs in case") << QList<QByteArray>{"id=x", "displayName=D", "kind=Desktop"} << true << "D" << int(DeviceKind::unknown) << 1;
        // A version that is not a number falls back to 1.
        QTest::newRow("version not a number") << QList<QByteArray>{"id=x", "displayName=D", "version=abc"} << true << "D" << int(DeviceKind::unknown) << 1;
        QTest::newRow("version 7") << QList<QByteArray>{"id=x", "displayName=D", "version=7"} << true << "D" << int(DeviceKind::unknown) << 7;
    }
    void attributesBecomeDeviceFields()
    {
        QFETCH(QList<QByteArray>, txt);
        QFETCH(bool, listed);
        QFETCH(QString, displayName);
        QFETCH(int, kind);
        QFETCH(int, version);
        Fixture f;
        f.inject(announcement("Svc. Name", txt, 1000));
        // A later, ordinary peer shows that the first one has been handled by then.
        f.inject(announcement("Sentinel", {"id=sentinel"}, 2000));
        // The list is ordered by first arrival, so a listed x comes before the sentinel.
        QVERIFY(f.waitFor(listed ? QStringList{QStringLiteral("x"), QStringLiteral("sentinel")} : QStringList{QStringLiteral("sentinel")}));
        if (!listed)
            return;
        const LkDevice d = f.lastList().first();
        QCOMPARE(d.displayName, displayName);
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.protocolVersion, version);
        // The sentinel sent no platform attribute, so its platform stays empty.
        QVERIFY(!f.lastList().last().platform.has_value());
    }

    void samePeerTwiceKeepsItsPlace()
    {
        Fixture f;
        f.inject(announcement("One", {"id=p1", "displayName=One"}, 1000));
        QVERIFY(f.waitFor({QStringLiteral("p1")}));
        f.inject(announcement("Two", {"id=p2", "displayName=Two"}, 2000));
        QVERIFY(f.waitFor({QStringLiteral("p1"), QStringLiteral("p2")}));
        const qsizetype published = f.spy.size();
        // Same id, new label, new displayName and new port.
        f.inject(announcement("One", {"id=p1", "displayName=One again"}, 1001));
        // The update publishes exactly once more.
        QTRY_COMPARE_WITH_TIMEOUT(f.spy.size(), published + 1, 5000);
        const auto list = f.lastList();
        // The updated peer keeps its first-place position.
        QCOMPARE(ids(list), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
        QCOMPARE(list.first().displayName, QStringLiteral("One again"));
        QCOMPARE(list.first().port, 1001);
    }

    void lossRemovesListedPeersOnly()
    {
        Fixture f;
        // The own-id announcement is ignored, so the expected list below holds only p1 and p2.
        f.inject(announcement("Mine", {"id=own-id"}, 1000));
        f.inject(announcement("One", {"id=p1"}, 1000));
        f.inject(announcement("Two", {"id=p2"}, 2000));
        QVERIFY(f.waitFor({QStringLiteral("p1"), QStringLiteral("p2")}));
        const qsizetype published = f.spy.size();
        // Goodbyes: of an id never listed (nothing to publish), then of a listed one.
        f.inject(announcement("Mine", {"id=own-id"}, 1000, 0));
        f.inject(announcement("One", {"id=p1"}, 1000, 0));
        QVERIFY(f.waitFor({QStringLiteral("p2")}));
        // Only one more publish: the goodbye for the never-listed own id published nothing.
        QCOMPARE(f.spy.size(), published + 1);
    }

    void restartPublishesAnEmptyListFirst()
    {
        Fixture f;
        f.inject(announcement("One", {"id=p1"}, 1000));
        QVERIFY(f.waitFor({QStringLiteral("p1")}));
        // stop() publishes an empty list and clears current().
        test::await(f.browser.stop());
        QVERIFY(f.waitFor({}));
        QVERIFY(f.browser.current().isEmpty());
        const qsizetype published = f.spy.size();
        test::await(f.browser.start());
        // start() publishes again even though the list was already empty.
        QTRY_COMPARE_WITH_TIMEOUT(f.spy.size(), published + 1, 5000);
        QVERIFY(f.lastList().isEmpty());
    }

    void nothingIsPublishedAfterDispose()
    {
        Fixture f;
        // A second browser sharing the same facility shows that the packet is still delivered and
        // processed after the first is disposed.
        Browser other(kOwnId, f.dnsSd);
        QSignalSpy otherSpy(&other, &Browser::listPublished);
        test::await(other.start());
        test::await(f.browser.dispose());
        // The stop inside dispose() still publishes its empty list.
        QVERIFY(f.waitFor({})); // the stop's empty list still arrives
        const qsizetype published = f.spy.size();
        f.inject(announcement("One", {"id=p1"}, 1000));
        // The other browser lists p1, so the packet was handled by then.
        QTRY_VERIFY_WITH_TIMEOUT(!otherSpy.isEmpty() && ids(otherSpy.last().first().value<QList<LkDevice>>()) == QStringList{QStringLiteral("p1")}, 5000);
        // The disposed browser published nothing further.
        QCOMPARE(f.spy.size(), published);
        QVERIFY(f.browser.current().isEmpty());
    }

    void findsARealAdvertiserButNeverItself()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        // Two facilities on one link at different addresses stand in for two hosts.
        DnsSd here(link.options(QStringLiteral("10.0.0.1")));
        DnsSd there(link.options(QStringLiteral("10.0.0.3")));
        auto me = std::make_shared<Identity>(QStringLiteral("me"), QStringLiteral("Me"), prefs.get());
        auto peer = std::make_shared<Identity>(QStringLiteral("peer"), QStringLiteral("Peer. ünï"), prefs.get());
        Advertiser mine(me, 1111, here);
        Advertiser theirs(peer, 2222, there);
        test::await(mine.start(), 5000);
        test::await(theirs.start(), 5000);
        // The browser runs on the same facility as its own advertiser, with the same id, so only
        // the peer may appear.
        Browser browser(me->id(), here);
        QSignalSpy spy(&browser, &Browser::listPublished);
        test::await(browser.start());
        QTRY_VERIFY_WITH_TIMEOUT(browser.current().size() == 1, 5000);
        const LkDevice d = browser.current().first();
        QCOMPARE(d.id, QStringLiteral("peer"));
        QCOMPARE(d.displayName, QStringLiteral("Peer. ünï"));
        QCOMPARE(d.address, QStringLiteral("10.0.0.3"));
        QCOMPARE(d.port, 2222);
        // Kind and platform are whatever the peer's advertiser announces; the test expects desktop
        // and linux.
        QCOMPARE(d.kind, DeviceKind::desktop);
        QCOMPARE(d.platform, std::optional<QString>(QStringLiteral("linux")));
        // The peer stops: its goodbye removes it.
        test::await(theirs.stop());
        // Stopping the advertiser sends its goodbye, which removes the peer.
        QTRY_VERIFY_WITH_TIMEOUT(browser.current().isEmpty(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestBrowser)
#include "test_browser.moc"
