// What one host on the link can make the multicast DNS engine spend with queries: the
// CPU a flood of known answers costs, and the replies a flood of queries draws. One
// engine in simulated time; CPU is measured as this thread's CPU time, with a bound far
// above an honest engine's cost and far below what the attacks cost without the limits.
#include "manual_clock.h"
#include "discovery/mdns/engine.h"
#include "discovery/mdns/wire.h"
#include <QtTest>
#include <ctime>

using namespace lk::mdns;

namespace {

const Name kType = {"_larkspire", "_tcp", "local"};
const QString kAttacker = QStringLiteral("10.0.0.66");

Name instanceOf(const QByteArray &label)
{
    return joinNames({label}, kType);
}

qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

struct Sent {
    qint64 at;
    Message message;
    QHostAddress to;
    quint16 port;
};

// One engine on a link of its own; the test plays every other host.
struct Host {
    lk::ManualClock clock{0};
    std::unique_ptr<Engine> engine;
    QList<Sent> sent;

    Host()
    {
        Engine::Hooks hooks;
        hooks.send = [this](const OutgoingDatagram &d) {
            const auto m = parseMessage(d.data);
            QVERIFY(m);
            sent.append(Sent{clock.monotonicMs(), *m, d.address, d.port});
        };
        engine = std::make_unique<Engine>(clock, RecordTtls{}, 4242, hooks);
        engine->setInterfaces({Interface{1, QStringLiteral("sim0"), {InterfaceAddress{QHostAddress(QStringLiteral("10.0.0.1")), 24}}}});
    }

    void inject(const QByteArray &data, const QString &from = kAttacker, quint16 port = kMdnsPort)
    {
        engine->onDatagram(data, QHostAddress(from), port, 1, true);
    }

    void run(qint64 ms)
    {
        const qint64 end = clock.monotonicMs() + ms;
        for (int guard = 0; guard < 100000; ++guard) {
            const qint64 next = engine->nextDeadline();
            if (next < 0 || next > end)
                break;
            clock.advance(qMax<qint64>(0, next - clock.monotonicMs()));
            engine->onTimer();
        }
        clock.advance(end - clock.monotonicMs());
    }

    // Announced and quiet: the announcements are behind us and forgotten.
    void publish()
    {
        engine->responder().addService(ServiceDefinition{QStringLiteral("Peer"), kType, 4242, {"id=a"}});
        run(5000);
        sent.clear();
    }

    QList<Sent> answersTo(const QHostAddress &to, quint16 type) const
    {
        QList<Sent> out;
        for (const auto &s : sent) {
            if (s.to == to && std::any_of(s.message.answers.begin(), s.message.answers.end(),
                                          [&](const Record &r) { return r.type == type; }))
                out.append(s);
        }
        return out;
    }
};

// A query packet of about 2.8 KB: `questions` copies of the PTR question (compressed to
// a few bytes each) and `known` known answers pointing at made-up instances.
QByteArray floodPacket(int serial, int questions, int known, bool truncated, QList<Record> extra = {})
{
    Message m;
    m.flags = truncated ? kFlagTruncated : 0;
    for (int i = 0; i < questions; ++i)
        m.questions.append(Question{kType, rrtype::PTR, kClassIn, false});
    for (int i = 0; i < known; ++i)
        m.answers.append(Record::ptr(kType, instanceOf("i" + QByteArray::number(serial * 1000 + i)), 4500));
    m.answers.append(extra);
    return writeMessage(m);
}

const Record kOurPtr = Record::ptr(kType, instanceOf("Peer"), 4500);

} // namespace

class TestMdnsQueryCost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: a truncated query from one address, continued over `packets` packets of
    // `questions` repeated questions and `known` distinct known answers; the last one
    // lists our own pointer as known. Past the window's bounds that listing is dropped
    // and the pointer is answered anyway (redundant, never missing); within them the
    // querier's listing is honoured.
    void truncatedQueryFloods_data()
    {
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("known");
        QTest::addColumn<bool>("answered");
        // 40 packets of 2.8 KB (111 KiB): thousands of known answers times thousands of questions.
        QTest::newRow("known answers past the bound") << 40 << 40 << 100 << true;
        // The same question over and over: nothing distinct to hold, but past the byte bound
        // (the most entries a packet may carry, in packets of 1.5 KB, 90 KiB in all).
        QTest::newRow("bytes past the bound") << 60 << 250 << 0 << true;
        // An honest browser with many peers: a few packets, all honoured.
        QTest::newRow("honest continuation") << 3 << 1 << 100 << false;
    }
    void truncatedQueryFloods()
    {
        QFETCH(int, packets);
        QFETCH(int, questions);
        QFETCH(int, known);
        QFETCH(bool, answered);
        Host host;
        host.publish();
        QList<QByteArray> flood;
        for (int i = 0; i < packets; ++i)
            flood.append(floodPacket(i, i == 0 ? qMax(1, questions) : questions, known, i + 1 < packets,
                                     i + 1 == packets ? QList<Record>{kOurPtr} : QList<Record>{}));
        QVERIFY(flood.first().size() <= 3000);
        const qint64 cpuBefore = threadCpuMs();
        for (const auto &packet : flood) {
            host.inject(packet);
            host.clock.advance(5);
        }
        host.run(2000);
        const qint64 cpu = threadCpuMs() - cpuBefore;
        QVERIFY2(cpu < 1000, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu)));
        QCOMPARE(host.answersTo(Engine::kGroup, rrtype::PTR).size(), answered ? 1 : 0);
    }

    // A browser sees others' queries too (to count them as its own, and to notice peers
    // that stopped answering): queries repeating its question, full of known answers,
    // while it holds the most instances it keeps, must cost it little.
    void browserSeesAFloodOfQueriesCheaply()
    {
        Host host;
        host.engine->querier().browse(kType);
        host.run(200);
        for (int i = 0; i < 256; ++i) {
            const Name instance = instanceOf("peer" + QByteArray::number(i));
            const Name target = {"h" + QByteArray::number(i), "local"};
            Message m;
            m.flags = kFlagResponse | kFlagAuthoritative;
            m.answers = {Record::ptr(kType, instance, 4500), Record::srv(instance, 1, target, 120),
                         Record::txtRecord(instance, {"id=" + QByteArray::number(i)}, 4500),
                         Record::a(target, QHostAddress(quint32(0x0a000200 + i)), 120)};
            host.inject(writeMessage(m), QStringLiteral("10.0.0.9"));
        }
        QCOMPARE(host.engine->querier().instanceCount(), 256);
        host.run(3000);
        const qint64 cpuBefore = threadCpuMs();
        for (int i = 0; i < 10; ++i)
            host.inject(floodPacket(i, 100, 100, false));
        const qint64 cpu = threadCpuMs() - cpuBefore;
        QVERIFY2(cpu < 1000, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu)));
    }

    // Replies that go out by unicast at once are limited per querier like multicast
    // ones: a record at most once a second to one address. Each row floods 2,000
    // queries a second for 2 s from one address; honest use beside it is answered at once.
    void unicastReplyFloods_data()
    {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<bool>("unicastQuestion");
        QTest::newRow("QU questions") << quint16(kMdnsPort) << true;
        QTest::newRow("legacy resolver") << quint16(40000) << false;
    }
    void unicastReplyFloods()
    {
        QFETCH(quint16, port);
        QFETCH(bool, unicastQuestion);
        Host host;
        host.engine->responder().addService(ServiceDefinition{QStringLiteral("Peer"), kType, 4242, {"id=a"}});
        host.run(3000); // announced just now, so a QU question is answered by unicast
        host.sent.clear();
        Message q;
        q.questions.append(Question{kType, rrtype::PTR, kClassIn, unicastQuestion});
        const QByteArray query = writeMessage(q);
        const QHostAddress attacker(kAttacker);
        const QHostAddress neighbour(QStringLiteral("10.0.0.7"));

        // Honest first: answered at once.
        host.inject(query, neighbour.toString(), port);
        QCOMPARE(host.answersTo(neighbour, rrtype::PTR).size(), 1);

        for (int ms = 0; ms < 2000; ++ms) {
            host.inject(query, kAttacker, port);
            host.inject(query, kAttacker, port);
            host.run(1);
        }
        const qint64 replies = host.answersTo(attacker, rrtype::PTR).size();
        QVERIFY2(replies >= 1 && replies <= 2, qPrintable(QString::number(replies)));
        QVERIFY(host.answersTo(Engine::kGroup, rrtype::PTR).size() <= 2);

        // The neighbour asking once a second all along is answered each time, at once.
        for (int i = 0; i < 3; ++i) {
            const auto before = host.answersTo(neighbour, rrtype::PTR).size();
            host.inject(query, neighbour.toString(), port);
            QCOMPARE(host.answersTo(neighbour, rrtype::PTR).size(), before + 1);
            host.run(1000);
        }
    }
};

QTEST_GUILESS_MAIN(TestMdnsQueryCost)
#include "test_mdns_query_cost.moc"
