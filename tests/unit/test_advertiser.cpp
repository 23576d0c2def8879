// The advertiser against a real facility on an in-process link.
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/dns_sd.h"
#include "discovery/mdns/wire.h"
#include "mdns_test_link.h"
#include "test_support.h"
#include <QtTest>

using namespace lk;

namespace {

const QString kId = QStringLiteral("0b6f8a32-3c4b-4d0e-9a51-2f1c3e5d7a90");

// The TXT strings of the last announcement (non-zero TTL) on the link.
QList<QByteArray> lastAnnouncedTxt(const test::MdnsTestLink &link)
{
    const auto sent = link.sent();
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
        const auto m = mdns::parseMessage(it->data);
        if (!m || !m->isResponse())
            continue;
        for (const auto &r : m->answers) {
            if (r.type == mdns::rrtype::TXT && r.ttl > 0)
                return r.txt;
        }
    }
    return {};
}

// Probes (queries that carry the records they claim) on the link.
int probeCount(const test::MdnsTestLink &link)
{
    int count = 0;
    for (const auto &sent : link.sent()) {
        const auto m = mdns::parseMessage(sent.data);
        if (m && !m->isResponse() && !m->authorities.isEmpty())
            ++count;
    }
    return count;
}

// The system's clocks, with a wall clock that a test can move on alone, as it does
// while the machine sleeps.
class SleepingClock final : public Clock {
public:
    qint64 nowMs() const override { return SystemClock::instance().nowMs() + slept; }
    qint64 monotonicMs() const override { return SystemClock::instance().monotonicMs(); }
    qint64 slept = 0;
};

} // namespace

class TestAdvertiser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void announcesTheIdentityWithFiveAttributesInOrder()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        auto identity = std::make_shared<Identity>(kId, QStringLiteral("Anna's PC. Office"), prefs.get());
        Advertiser advertiser(identity, 53317, dnsSd);
        test::await(advertiser.start(), 5000);

        const auto active = dnsSd.activeBroadcasts();
        QCOMPARE(active.size(), 1);
        QCOMPARE(active[0].name, QStringLiteral("Anna's PC. Office"));
        QCOMPARE(active[0].type, QStringLiteral("_larkspire._tcp"));
        QCOMPARE(active[0].port, 53317);
        QCOMPARE(lastAnnouncedTxt(link), (QList<QByteArray>{"id=" + kId.toUtf8(), "displayName=Anna's PC. Office",
                                                            "kind=desktop", "platform=linux", "version=1"}));
        test::await(advertiser.stop());
    }

    // After the machine slept, the network may not be the one it left: the device
    // checks its name and announces itself again.
    void announcesAgainAfterTheMachineSlept()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        SleepingClock clock;
        DnsSd::Options options = link.options(QStringLiteral("10.0.0.1"));
        options.clock = &clock;
        options.resumeCheckMs = 50;
        DnsSd dnsSd(options);
        auto identity = std::make_shared<Identity>(kId, QStringLiteral("Sleeper"), prefs.get());
        Advertiser advertiser(identity, 53317, dnsSd);
        test::await(advertiser.start(), 5000);
        link.clearSent();
        clock.slept = 20'000; // a clock set a little: nothing to do
        QTest::qWait(300);
        QCOMPARE(probeCount(link), 0);

        clock.slept = 10 * 60'000;
        QTRY_VERIFY_WITH_TIMEOUT(probeCount(link) >= 3, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!lastAnnouncedTxt(link).isEmpty(), 3000);
        QCOMPARE(dnsSd.activeBroadcasts().value(0).name, QStringLiteral("Sleeper"));
        QTest::qWait(300);
        QCOMPARE(probeCount(link), 3); // once per sleep, not at every check
        test::await(advertiser.stop());
    }

    void namesAndTheirLimits_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("empty name") << "" << "Larkspire Duzi" << "" << QByteArray("Larkspire Duzi");
        QTest::newRow("300 ASCII characters") << QString(300, 'n') << QString(300, 'n') << QString(243, 'n')
                                              << QByteArray(63, 'n');
        QTest::newRow("multi-byte characters") << QString(150, QChar(0x4E2D)) << QString(150, QChar(0x4E2D))
                                               << QString(81, QChar(0x4E2D)) << QString(21, QChar(0x4E2D)).toUtf8();
    }
    void namesAndTheirLimits()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, serviceName);
        QFETCH(QString, attribute);
        QFETCH(QByteArray, label);
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        Advertiser advertiser(std::make_shared<Identity>(kId, displayName, prefs.get()), 4000, dnsSd);
        test::await(advertiser.start(), 5000);
        const DnsSdBroadcast *running = advertiser.runningAnnouncement();
        QVERIFY(running);
        QCOMPARE(running->service().name, serviceName); // handed on whole
        QCOMPARE(running->service().attribute(QStringLiteral("displayName")), std::optional<QString>(attribute));
        QCOMPARE(running->announcedName().toUtf8(), label); // one label on the wire
        QVERIFY(lastAnnouncedTxt(link).contains("displayName=" + attribute.toUtf8()));
    }

    void startingTwiceLeavesOneAnnouncementWithTheNewValues()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        auto identity = std::make_shared<Identity>(kId, QStringLiteral("First"), prefs.get());
        Advertiser advertiser(identity, 4000, dnsSd);
        test::await(advertiser.start(), 5000);
        test::await(identity->setDisplayName(QStringLiteral("Second")));
        test::await(advertiser.start(), 5000);
        const auto active = dnsSd.activeBroadcasts();
        QCOMPARE(active.size(), 1);
        QCOMPARE(active[0].name, QStringLiteral("Second"));
        QCOMPARE(lastAnnouncedTxt(link).at(1), QByteArray("displayName=Second"));
    }

    void stoppingIsHarmlessAndTouchesNothingWhenIdle()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        Advertiser advertiser(std::make_shared<Identity>(kId, QStringLiteral("Idle"), prefs.get()), 4000, dnsSd);
        test::await(advertiser.stop());
        test::await(advertiser.stop());
        QVERIFY(!dnsSd.isOpen()); // the facility was never asked for anything
        test::await(advertiser.start(), 5000);
        test::await(advertiser.stop());
        test::await(advertiser.stop());
        QVERIFY(!advertiser.runningAnnouncement());
        QVERIFY(dnsSd.activeBroadcasts().isEmpty());
    }

    void facilityFailureReachesTheCaller()
    {
        test::TempPreferences prefs;
        test::MdnsTestLink link;
        link.failOpen = true;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        Advertiser advertiser(std::make_shared<Identity>(kId, QStringLiteral("X"), prefs.get()), 4000, dnsSd);
        QVERIFY_THROWS_EXCEPTION(DnsSdError, test::await(advertiser.start()));
        QVERIFY(!advertiser.runningAnnouncement());
        test::await(advertiser.stop());
    }
};

QTEST_GUILESS_MAIN(TestAdvertiser)
#include "test_advertiser.moc"
