// Asking the network for a ".local" host's address with our own engine, and telling which
// interfaces have heard no other host's multicast, on an in-process link.
#include "discovery/dns_sd.h"
#include "discovery/mdns/wire.h"
#include "manual_clock.h"
#include "mdns_test_link.h"
#include "test_support.h"
#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;
using namespace lk;

namespace {

QByteArray answer(const QString &host, const QString &address, quint32 ttl = 120)
{
    mdns::Message message;
    message.flags = mdns::kFlagResponse | mdns::kFlagAuthoritative;
    message.answers.append(mdns::Record::a(mdns::nameFromDotted(host), QHostAddress(address), ttl));
    return mdns::writeMessage(message);
}

// The A questions for `host` that went out on the link.
int questionsFor(const test::MdnsTestLink &link, const QString &host)
{
    int count = 0;
    for (const auto &sent : link.sent()) {
        const auto message = mdns::parseMessage(sent.data, nullptr);
        if (!message || message->isResponse())
            continue;
        for (const mdns::Question &q : message->questions)
            count += q.type == mdns::rrtype::A && mdns::sameName(q.name, mdns::nameFromDotted(host)) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestHostLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answeredWithTheAddress()
    {
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        // Answers that are not it change nothing: another name, a goodbye.
        QTimer::singleShot(50, [&] {
            QCOMPARE(questionsFor(link, QStringLiteral("nas.local")), 1);
            link.inject(answer(QStringLiteral("other.local"), QStringLiteral("10.0.0.8")), QStringLiteral("10.0.0.8"));
            link.inject(answer(QStringLiteral("nas.local"), QStringLiteral("10.0.0.7"), 0), QStringLiteral("10.0.0.7"));
        });
        QTimer::singleShot(100, [&] {
            link.inject(answer(QStringLiteral("NAS.local"), QStringLiteral("10.0.0.9")), QStringLiteral("10.0.0.9"));
        });
        const auto address = test::await(dnsSd.resolveHost(QStringLiteral("nas.local"), 3s));
        QVERIFY(address);
        QCOMPARE(address->toString(), QStringLiteral("10.0.0.9"));
        // Asked no more once answered.
        QTest::qWait(1200);
        QCOMPARE(questionsFor(link, QStringLiteral("nas.local")), 1);
    }

    void unansweredAfterTheLimitWithTheQuestionRepeated()
    {
        test::MdnsTestLink link;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!test::await(dnsSd.resolveHost(QStringLiteral("nobody.local"), 2500ms)));
        QVERIFY(elapsed.elapsed() >= 2300); // a coarse timer may fire a little early
        QCOMPARE(questionsFor(link, QStringLiteral("nobody.local")), 3); // at 0, 1 and 2 s
        // A late answer finds nobody waiting and harms nothing.
        link.inject(answer(QStringLiteral("nobody.local"), QStringLiteral("10.0.0.9")), QStringLiteral("10.0.0.9"));
        QTest::qWait(20);
    }

    void failsWhenTheSocketCannotOpen()
    {
        test::MdnsTestLink link;
        link.failOpen = true;
        DnsSd dnsSd(link.options(QStringLiteral("10.0.0.1")));
        QVERIFY_THROWS_EXCEPTION(DnsSdError, test::await(dnsSd.resolveHost(QStringLiteral("nas.local"), 1s)));
    }

    void quietInterfacesAreThoseNoOtherHostWasHeardOn()
    {
        test::MdnsTestLink link;
        ManualClock clock;
        DnsSd::Options options = link.options(QStringLiteral("10.0.0.1"));
        options.clock = &clock;
        DnsSd dnsSd(options);
        QVERIFY(dnsSd.quietInterfaces(10'000).isEmpty()); // closed
        auto discovery = dnsSd.makeDiscovery(QStringLiteral("_larkspire._tcp"));
        test::await(discovery->prepare());
        test::await(discovery->start());
        QCOMPARE(dnsSd.interfaceNames(), QStringList{QStringLiteral("test0")});
        clock.advance(9'999);
        QVERIFY(dnsSd.quietInterfaces(10'000).isEmpty()); // not open that long yet
        clock.advance(1);
        QTest::qWait(20); // our own queries come back to us: they do not count
        QCOMPARE(dnsSd.quietInterfaces(10'000), QStringList{QStringLiteral("test0")});

        link.inject(answer(QStringLiteral("x.local"), QStringLiteral("10.0.0.5")), QStringLiteral("10.0.0.5"));
        QVERIFY(dnsSd.quietInterfaces(10'000).isEmpty());
        clock.advance(10'000);
        QCOMPARE(dnsSd.quietInterfaces(10'000), QStringList{QStringLiteral("test0")});
        test::await(discovery->stop());
    }
};

QTEST_GUILESS_MAIN(TestHostLookup)
#include "test_host_lookup.moc"
