// The engine's timing and behaviour on a simulated link, in simulated time: several
// engines share one link, every multicast reaches every connected engine (the sender
// included, as with multicast loop), and the clock only moves between events.
#include "manual_clock.h"
#include "discovery/mdns/engine.h"
#include "discovery/mdns/naming.h"
#include "discovery/mdns/wire.h"
#include <QtTest>
#include <memory>
#include <vector>

using namespace lk::mdns;

namespace {

const Name kType = {"_larkspire", "_tcp", "local"};

struct Sent {
    qint64 at;
    Message message;
    QHostAddress to;
    quint16 port;
    int bytes = 0;
};

struct Event {
    qint64 at;
    QString kind;
    InstanceInfo info;
};

struct Node {
    QHostAddress address;
    std::unique_ptr<Engine> engine;
    QList<Sent> sent;
    QList<Event> events;
    QList<QByteArray> renames;
    int maxDatagram = kMaxSendBytes;
    QList<qint64> registeredAt;
    bool connected = true;

    QList<Sent> probes() const
    {
        QList<Sent> out;
        for (const auto &s : sent) {
            if (!s.message.isResponse() && !s.message.authorities.isEmpty())
                out.append(s);
        }
        return out;
    }
    QList<Sent> responses() const
    {
        QList<Sent> out;
        for (const auto &s : sent) {
            if (s.message.isResponse() && !s.message.answers.isEmpty() && s.message.answers.first().ttl > 0)
                out.append(s);
        }
        return out;
    }
    QList<Sent> queriesFor(quint16 type) const
    {
        QList<Sent> out;
        for (const auto &s : sent) {
            if (!s.message.isResponse() && s.message.authorities.isEmpty()
                && std::any_of(s.message.questions.begin(), s.message.questions.end(),
                               [&](const Question &q) { return q.type == type; }))
                out.append(s);
        }
        return out;
    }
    QList<Event> eventsOf(const QString &kind) const
    {
        QList<Event> out;
        for (const auto &e : events) {
            if (e.kind == kind)
                out.append(e);
        }
        return out;
    }
};

class SimLink {
public:
    lk::ManualClock clock{0};

    qint64 now() const { return clock.monotonicMs(); }

    // `receivesUnicast` false: as when another responder on the host shares the port.
    Node &add(const QString &ip, RecordTtls ttls = {}, quint32 seed = 0, bool receivesUnicast = true)
    {
        auto node = std::make_unique<Node>();
        Node *n = node.get();
        n->address = QHostAddress(ip);
        Engine::Hooks hooks;
        hooks.receivesUnicast = [receivesUnicast] { return receivesUnicast; };
        hooks.send = [this, n](const OutgoingDatagram &d) {
            QVERIFY2(d.data.size() <= n->maxDatagram, qPrintable(QString::number(d.data.size())));
            const auto m = parseMessage(d.data);
            QVERIFY(m);
            n->sent.append(Sent{now(), *m, d.address, d.port, int(d.data.size())});
            if (n->connected)
                _inFlight.append({n, d});
        };
        auto record = [this, n](const QString &kind) {
            return [this, n, kind](int, const InstanceInfo &info) { n->events.append(Event{now(), kind, info}); };
        };
        hooks.querier.found = record(QStringLiteral("found"));
        hooks.querier.resolved = record(QStringLiteral("resolved"));
        hooks.querier.lost = record(QStringLiteral("lost"));
        hooks.querier.resolveFailed = record(QStringLiteral("resolveFailed"));
        hooks.responder.renamed = [n](int, const QByteArray &label) { n->renames.append(label); };
        hooks.responder.registered = [this, n](int) { n->registeredAt.append(now()); };
        n->engine = std::make_unique<Engine>(clock, ttls, seed ? seed : quint32(_nodes.size() + 1) * 7919, hooks);
        n->engine->setInterfaces({Interface{1, QStringLiteral("sim0"), {InterfaceAddress{n->address, 24}}}});
        _nodes.push_back(std::move(node));
        return *n;
    }

    // The interface's MTU, before anything is published on it.
    void setMtu(Node &node, int mtu)
    {
        Interface iface = node.engine->interfaces().first();
        iface.mtu = mtu;
        node.engine->setInterfaces({iface});
        node.maxDatagram = mtu - 28;
    }

    // Hands `data` to `node` as if it came from `source`.
    void inject(Node &node, const QByteArray &data, const QString &source, quint16 port = kMdnsPort, bool multicast = true)
    {
        node.engine->onDatagram(data, QHostAddress(source), port, 1, multicast);
        deliver();
    }

    // Moves time forward by `ms`, delivering datagrams and firing timers in order.
    void run(qint64 ms)
    {
        const qint64 end = now() + ms;
        for (int guard = 0; guard < 200000; ++guard) {
            deliver();
            qint64 next = -1;
            for (const auto &n : _nodes) {
                const qint64 d = n->engine->nextDeadline();
                if (n->connected && d >= 0 && (next < 0 || d < next))
                    next = d;
            }
            if (next < 0 || next > end)
                break;
            if (next > now())
                clock.advance(next - now());
            for (const auto &n : _nodes) {
                const qint64 d = n->engine->nextDeadline();
                if (n->connected && d >= 0 && d <= now())
                    n->engine->onTimer();
            }
        }
        clock.advance(end - now());
    }

private:
    void deliver()
    {
        for (int guard = 0; guard < 100000 && !_inFlight.isEmpty(); ++guard) {
            const auto [from, d] = _inFlight.takeFirst();
            for (const auto &n : _nodes) {
                if (!n->connected)
                    continue;
                const bool multicast = d.address == Engine::kGroup;
                if (multicast || n->address == d.address)
                    n->engine->onDatagram(d.data, from->address, kMdnsPort, 1, multicast);
            }
        }
    }

    std::vector<std::unique_ptr<Node>> _nodes;
    QList<std::pair<Node *, OutgoingDatagram>> _inFlight;
};

ServiceDefinition definition(const QString &name, quint16 port = 4242, QList<QByteArray> txt = {"id=a", "displayName=A"})
{
    return ServiceDefinition{name, kType, port, txt};
}

QByteArray query(const Name &name, quint16 type, QList<Record> known = {}, quint16 flags = 0, quint16 id = 0)
{
    Message m;
    m.id = id;
    m.flags = flags;
    m.questions.append(Question{name, type, kClassIn, false});
    m.answers = known;
    return writeMessage(m);
}

Name instanceOf(const char *label)
{
    return joinNames({QByteArray(label)}, kType);
}

// `count` services on one engine, announced and quiet by the time it returns.
void publishMany(SimLink &link, Node &node, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        node.engine->responder().addService(definition(QStringLiteral("Peer %1").arg(i), quint16(4000 + i),
                                                       {"id=peer-" + n, "displayName=Peer " + n, "kind=desktop",
                                                        "platform=linux", "version=2"}));
    }
    link.run(5000);
    QCOMPARE(node.registeredAt.size(), count);
    node.sent.clear();
}

} // namespace

class TestMdnsEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void probesThreeTimesThenAnnouncesTwice()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(6000);
        const auto probes = a.probes();
        QCOMPARE(probes.size(), 3);
        QVERIFY(probes[0].at <= 250);
        QCOMPARE(probes[1].at - probes[0].at, 250);
        QCOMPARE(probes[2].at - probes[1].at, 250);
        // The probe asks for both names and proposes our records without cache-flush.
        QCOMPARE(probes[0].message.questions.size(), 2);
        QCOMPARE(probes[0].message.questions[0].type, rrtype::ANY);
        for (const auto &r : probes[0].message.authorities)
            QVERIFY(!r.cacheFlush);
        const auto announcements = a.responses();
        QCOMPARE(announcements.size(), 2);
        QCOMPARE(announcements[0].at - probes[2].at, 250);
        QCOMPARE(announcements[1].at - announcements[0].at, 1000);
        QCOMPARE(a.registeredAt, (QList<qint64>{announcements[0].at}));
        // Every record goes out, unique ones with cache-flush; our own echo is no conflict.
        const QList<Record> &records = announcements[0].message.answers;
        QCOMPARE(records.size(), 5);
        for (const auto &r : records)
            QCOMPARE(r.cacheFlush, r.type != rrtype::PTR);
        QVERIFY(a.renames.isEmpty());
    }

    void browseQueriesBackOff()
    {
        SimLink link;
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        b.engine->querier().browse(kType);
        link.run(16000);
        const auto queries = b.queriesFor(rrtype::PTR);
        QCOMPARE(queries.size(), 5);
        // The first at once, asking for unicast answers; the rest multicast.
        QCOMPARE(queries[0].at, 0);
        for (int i = 1; i < queries.size(); ++i)
            QCOMPARE(queries[i].at - queries[i - 1].at, qint64(1000) << (i - 1));
        for (int i = 0; i < queries.size(); ++i)
            QCOMPARE(queries[i].message.questions.first().unicastResponse, i == 0);
        // An interface that comes up later is asked after 20-120 ms, as many hosts may
        // see the same link come up at once.
        b.engine->setInterfaces({b.engine->interfaces().first(), Interface{2, QStringLiteral("sim1"), {InterfaceAddress{QHostAddress(QStringLiteral("10.0.1.2")), 24}}}});
        const qint64 added = link.now();
        link.run(200);
        const auto later = b.queriesFor(rrtype::PTR).mid(queries.size());
        QVERIFY(!later.isEmpty());
        QVERIFY(later[0].at - added >= 20 && later[0].at - added <= 120);
    }

    void runningPeerIsResolvedQuicklyWithAllAttributes()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        const QList<QByteArray> txt = {"id=a1", "displayName=Peer A. ünï", "kind=desktop", "platform=windows", "version=1"};
        a.engine->responder().addService(definition(QStringLiteral("Peer A. ünï"), 4242, txt));
        link.run(5000);
        const qint64 started = link.now();
        b.engine->querier().browse(kType);
        link.run(1000);
        const auto resolved = b.eventsOf(QStringLiteral("resolved"));
        QCOMPARE(resolved.size(), 1);
        // The first query goes at once and asks for a unicast answer, which comes at once.
        QCOMPARE(resolved[0].at - started, 0);
        QCOMPARE(b.eventsOf(QStringLiteral("found")).size(), 1);
        const InstanceInfo &info = resolved[0].info;
        QCOMPARE(info.displayName, QStringLiteral("Peer A. ünï"));
        QCOMPARE(info.host, QStringLiteral("10.0.0.1"));
        QCOMPARE(info.port, 4242);
        QCOMPARE(info.txt, txt);
    }

    // A question asking for a unicast answer is answered at once by unicast, within the
    // per-querier limit; a record the link has not heard for a quarter of its lifetime
    // is multicast as well, after the delay a shared answer waits.
    void unicastQuestionsAreAnsweredAtOnce_data()
    {
        QTest::addColumn<qint64>("runningForMs");
        QTest::addColumn<bool>("alsoMulticast");
        QTest::newRow("announced moments ago") << qint64(3000) << false;
        QTest::newRow("pointer unheard for 20 minutes") << qint64(1200 * 1000) << true;
    }
    void unicastQuestionsAreAnsweredAtOnce()
    {
        QFETCH(qint64, runningForMs);
        QFETCH(bool, alsoMulticast);
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(runningForMs);
        a.sent.clear();
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        const qint64 started = link.now();
        b.engine->querier().browse(kType);
        link.run(300);
        const auto resolved = b.eventsOf(QStringLiteral("resolved"));
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(resolved[0].at - started, 0);
        QList<Sent> unicast;
        QList<Sent> multicast;
        for (const auto &s : a.responses())
            (s.to == Engine::kGroup ? multicast : unicast).append(s);
        QCOMPARE(unicast.size(), 1);
        QCOMPARE(unicast[0].to, b.address);
        QCOMPARE(unicast[0].port, kMdnsPort);
        QCOMPARE(unicast[0].message.answers.size(), 1);
        QCOMPARE(unicast[0].message.additionals.size(), 3); // SRV, TXT, A
        QCOMPARE(multicast.size(), alsoMulticast ? 1 : 0);
        if (alsoMulticast) {
            QVERIFY(multicast[0].at - started >= 20 && multicast[0].at - started <= 120);
            QCOMPARE(multicast[0].message.answers.first().type, rrtype::PTR);
        }
        // The same question from the same querier within the second: nothing more by unicast.
        Message again;
        again.questions.append(Question{kType, rrtype::PTR, kClassIn, true});
        link.inject(a, writeMessage(again), b.address.toString());
        link.run(200);
        int unicastNow = 0;
        for (const auto &s : a.responses())
            unicastNow += s.to != Engine::kGroup;
        QCOMPARE(unicastNow, 1);
    }

    // With another responder sharing our port, a unicast answer may reach it instead of
    // us: the browser then asks for multicast answers only. Unicast answers that nobody
    // asked for moments ago are ignored.
    void unicastAnswersOnlyWhenTheyCanReachUs()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(3000);
        Node &shared = link.add(QStringLiteral("10.0.0.2"), {}, 0, false);
        const qint64 started = link.now();
        shared.engine->querier().browse(kType);
        link.run(300);
        QCOMPARE(shared.queriesFor(rrtype::PTR).first().message.questions.first().unicastResponse, false);
        const auto resolved = shared.eventsOf(QStringLiteral("resolved"));
        QCOMPARE(resolved.size(), 1);
        QVERIFY(resolved[0].at - started >= 20 && resolved[0].at - started <= 120);

        Node &c = link.add(QStringLiteral("10.0.0.3"));
        c.engine->querier().browse(kType);
        link.run(3000); // past the window of its first (QU) query
        Message unsolicited;
        unsolicited.flags = kFlagResponse | kFlagAuthoritative;
        unsolicited.answers = {Record::ptr(kType, instanceOf("Stray"), 4500),
                               Record::srv(instanceOf("Stray"), 1, Name{"stray", "local"}, 120),
                               Record::txtRecord(instanceOf("Stray"), {"id=s"}, 4500),
                               Record::a(Name{"stray", "local"}, QHostAddress(QStringLiteral("10.0.0.9")), 120)};
        link.inject(c, writeMessage(unsolicited), QStringLiteral("10.0.0.9"), kMdnsPort, false);
        QCOMPARE(c.eventsOf(QStringLiteral("found")).size(), 1); // only Peer
        link.inject(c, writeMessage(unsolicited), QStringLiteral("10.0.0.9"), kMdnsPort, true);
        QCOMPARE(c.eventsOf(QStringLiteral("found")).size(), 2);
    }

    void goodbyeIsLostOneSecondLaterWithTxt()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        const int id = a.engine->responder().addService(definition(QStringLiteral("Peer")));
        b.engine->querier().browse(kType);
        link.run(5000);
        QCOMPARE(b.eventsOf(QStringLiteral("resolved")).size(), 1);
        const qint64 stopped = link.now();
        a.engine->responder().removeService(id);
        link.run(3000);
        const auto lost = b.eventsOf(QStringLiteral("lost"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost[0].at - stopped, 1000);
        QCOMPARE(lost[0].info.txt, (QList<QByteArray>{"id=a", "displayName=A"}));
    }

    void silentPeerIsLostWhenItsRecordsExpire()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"), RecordTtls{10, 4500});
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        b.engine->querier().browse(kType);
        link.run(5000);
        QCOMPARE(b.eventsOf(QStringLiteral("resolved")).size(), 1);
        const qint64 crashed = link.now();
        a.connected = false; // no goodbye
        const int srvQueriesBefore = int(b.queriesFor(rrtype::SRV).size());
        link.run(15000);
        const auto lost = b.eventsOf(QStringLiteral("lost"));
        QCOMPARE(lost.size(), 1);
        QVERIFY(lost[0].at - crashed <= 10000);
        QCOMPARE(lost[0].info.txt, (QList<QByteArray>{"id=a", "displayName=A"}));
        // It asked again before giving up: at 80, 85, 90 and 95 % of the TTL.
        QVERIFY(b.queriesFor(rrtype::SRV).size() - srvQueriesBefore >= 3);
    }

    void laterPeerWithTheSameNameIsRenamed()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        Node &c = link.add(QStringLiteral("10.0.0.3"));
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        b.engine->querier().browse(kType);
        a.engine->responder().addService(definition(QStringLiteral("Peer"), 1111));
        link.run(5000);
        const int id = c.engine->responder().addService(definition(QStringLiteral("Peer"), 2222, {"id=c"}));
        link.run(5000);
        QVERIFY(a.renames.isEmpty());
        QCOMPARE(c.renames, (QList<QByteArray>{"Peer (2)"}));
        QCOMPARE(c.engine->responder().instanceLabel(id), QByteArray("Peer (2)"));
        QStringList names;
        for (const auto &e : b.eventsOf(QStringLiteral("resolved")))
            names.append(e.info.displayName + QLatin1Char(':') + QString::number(e.info.port));
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Peer (2):2222"), QStringLiteral("Peer:1111")}));
    }

    // A claim on an announced name sends it back to probing; only a claim that meets
    // the probe renames it. One packet holding both SRV and TXT is one claim.
    void claimOnARunningNameIsProbedBeforeRenaming()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        const int id = a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(5000);
        const Name instance = instanceOf("Peer");
        Message claim;
        claim.flags = kFlagResponse | kFlagAuthoritative;
        claim.answers = {Record::srv(instance, 9, {"squatter", "local"}, 120),
                         Record::txtRecord(instance, {"id=squatter"}, 4500)};
        const QByteArray spoof = writeMessage(claim);

        const qsizetype probesBefore = a.probes().size();
        link.inject(a, spoof, QStringLiteral("10.0.0.9"));
        link.run(5000);
        QVERIFY(a.renames.isEmpty());
        QCOMPARE(a.probes().size() - probesBefore, 3);
        QVERIFY(a.engine->responder().isAnnounced(id));

        // The claimant is really there: it answers our probe, and we move aside.
        const qsizetype probesNow = a.probes().size();
        link.inject(a, spoof, QStringLiteral("10.0.0.9"));
        for (int step = 0; step < 100 && a.probes().size() == probesNow; ++step)
            link.run(10);
        QVERIFY(a.renames.isEmpty());
        link.inject(a, spoof, QStringLiteral("10.0.0.9"));
        QCOMPARE(a.renames, (QList<QByteArray>{"Peer (2)"}));
    }

    void simultaneousProbesAreSettledByTheLargerData()
    {
        SimLink link;
        Node &low = link.add(QStringLiteral("10.0.0.1"), {}, 11);
        Node &high = link.add(QStringLiteral("10.0.0.3"), {}, 12);
        low.engine->responder().addService(definition(QStringLiteral("Peer"), 1000));
        high.engine->responder().addService(definition(QStringLiteral("Peer"), 2000));
        link.run(8000);
        QVERIFY(high.renames.isEmpty());
        QCOMPARE(low.renames, (QList<QByteArray>{"Peer (2)"}));
    }

    void answersFollowDelaysSuppressionAndRateLimit()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(5000);
        const Name instance = instanceOf("Peer");
        const Record ptr = Record::ptr(kType, instance, 4500);

        auto answerAfter = [&](const QByteArray &packet, qint64 window) -> qint64 {
            const int before = int(a.responses().size());
            const qint64 at = link.now();
            link.inject(a, packet, QStringLiteral("10.0.0.50"));
            link.run(window);
            const auto responses = a.responses();
            return responses.size() > before ? responses[before].at - at : -1;
        };
        // A shared answer waits 20-120 ms, with SRV, TXT and A as additional records.
        const qint64 shared = answerAfter(query(kType, rrtype::PTR), 2000);
        QVERIFY(shared >= 20 && shared <= 120);
        const Message reply = a.responses().last().message;
        QCOMPARE(reply.answers.size(), 1);
        QCOMPARE(reply.additionals.size(), 3);
        // Known to the asker with at least half our TTL: no answer; with less: answered.
        QCOMPARE(answerAfter(query(kType, rrtype::PTR, {Record::ptr(kType, instance, 2250)}), 2000), -1);
        QVERIFY(answerAfter(query(kType, rrtype::PTR, {Record::ptr(kType, instance, 2249)}), 2000) >= 0);
        Q_UNUSED(ptr);
        // Unique answers go within 10 ms.
        const qint64 unique = answerAfter(query(instance, rrtype::SRV), 2000);
        QVERIFY(unique >= 0 && unique <= 10);
        // The same record is not multicast twice within a second.
        link.run(2000);
        const qint64 first = answerAfter(query(instance, rrtype::TXT), 100);
        QVERIFY(first >= 0);
        const qint64 second = answerAfter(query(instance, rrtype::TXT), 2000);
        QVERIFY2(second >= 900 - 100, qPrintable(QString::number(second)));
        // A query with more known answers to come (TC) is answered after 400-500 ms.
        link.run(2000);
        const qint64 truncated = answerAfter(query(kType, rrtype::PTR, {}, kFlagTruncated), 2000);
        QVERIFY2(truncated >= 400 && truncated <= 620, qPrintable(QString::number(truncated)));
    }

    // Two hundred services on one host: a new browser has every one resolved from the
    // first answer, which comes in several complete packets within the link's MTU; its
    // next query lists them all as known answers over several packets (TC on all but
    // the last), and the responder, having waited for the rest, answers none of them.
    void twoHundredServicesAreListedAtOnce_data()
    {
        QTest::addColumn<int>("mtu");
        QTest::newRow("Ethernet") << 1500;
        QTest::newRow("a tunnel's 1280") << 1280;
        QTest::newRow("jumbo frames") << 9000;
    }
    void twoHundredServicesAreListedAtOnce()
    {
        QFETCH(int, mtu);
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        link.setMtu(a, mtu);
        publishMany(link, a, 200);
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        link.setMtu(b, mtu);
        const qint64 started = link.now();
        b.engine->querier().browse(kType);
        link.run(100);
        const auto resolved = b.eventsOf(QStringLiteral("resolved"));
        QCOMPARE(resolved.size(), 200);
        QCOMPARE(resolved.last().at - started, 0);
        QSet<QString> ports;
        for (const auto &e : resolved) {
            QCOMPARE(e.info.host, QStringLiteral("10.0.0.1"));
            QCOMPARE(e.info.txt.size(), 5);
            ports.insert(QString::number(e.info.port));
        }
        QCOMPARE(ports.size(), 200);
        const auto replies = a.responses();
        int bytes = 0;
        for (const auto &r : replies) {
            QCOMPARE(r.to, b.address);
            bytes += r.bytes;
        }
        // Packed: all but the last packet filled to within one service's records.
        QVERIFY2(replies.size() <= bytes / (mtu - 28 - 200) + 1, qPrintable(QString::number(replies.size())));

        a.sent.clear();
        b.sent.clear();
        link.run(1500); // the second query, a second after the first, and the wait for its rest
        QList<Message> query;
        for (const auto &s : b.sent) {
            if (!s.message.isResponse())
                query.append(s.message);
        }
        QVERIFY(query.size() >= (mtu < 9000 ? 2 : 1)); // 200 pointers fit in one jumbo frame
        int known = 0;
        for (int i = 0; i < query.size(); ++i) {
            QCOMPARE(query[i].isTruncated(), i + 1 < query.size());
            QCOMPARE(query[i].questions.size(), i == 0 ? 1 : 0);
            known += int(query[i].answers.size());
        }
        QCOMPARE(known, 200);
        QVERIFY(a.responses().isEmpty());
    }

    // Known answers in the continuation of a truncated query count as much as those in
    // its first packet: only what no packet listed is answered, once the rest had time
    // to come (400-500 ms, then the usual delay of a shared answer).
    void continuationKnownAnswersSuppressAnswers()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        publishMany(link, a, 200);
        Message q;
        q.questions.append(Question{kType, rrtype::PTR, kClassIn, false});
        for (int i = 0; i < 150; ++i)
            q.answers.append(Record::ptr(kType, joinNames({"Peer " + QByteArray::number(i)}, kType), 4500));
        const auto packets = writeMessages(q);
        QVERIFY(packets.size() >= 3);
        QVERIFY(parseMessage(packets[0])->answers.size() < 100);
        const qint64 asked = link.now();
        for (const auto &packet : packets)
            link.inject(a, packet, QStringLiteral("10.0.0.50"));
        link.run(1000);
        const auto replies = a.responses();
        QVERIFY(!replies.isEmpty());
        QVERIFY2(replies[0].at - asked >= 400 && replies[0].at - asked <= 620, qPrintable(QString::number(replies[0].at - asked)));
        QSet<QByteArray> answered;
        for (const auto &r : replies) {
            QCOMPARE(r.to, Engine::kGroup);
            for (const auto &rec : r.message.answers)
                answered.insert(rec.target.value(0));
        }
        QSet<QByteArray> expected;
        for (int i = 150; i < 200; ++i)
            expected.insert("Peer " + QByteArray::number(i));
        QCOMPARE(answered, expected);
    }

    void someoneElseAskingOurQuestionCountsAsOurs()
    {
        SimLink link;
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        b.engine->querier().browse(kType);
        link.run(2000); // queries at t and t + 1 s; the next would be 2 s after that
        QCOMPARE(b.queriesFor(rrtype::PTR).size(), 2);
        const qint64 asked = link.now();
        link.inject(b, query(kType, rrtype::PTR), QStringLiteral("10.0.0.50"));
        link.run(5000);
        const auto queries = b.queriesFor(rrtype::PTR);
        QVERIFY(queries.size() >= 3);
        // The other host's query stands for our third one: our next is the fourth, 4 s on.
        QCOMPARE(queries[2].at - asked, 4000);
    }

    void recordsOthersKeepAskingForWithoutAnswerAreFlushed()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        b.engine->querier().browse(kType);
        link.run(5000);
        QCOMPARE(b.eventsOf(QStringLiteral("resolved")).size(), 1);
        a.connected = false;
        // Two queries from another host that know nothing, and no answer: gone after
        // ten seconds, long before the records' own TTLs.
        const qint64 first = link.now();
        link.inject(b, query(kType, rrtype::PTR), QStringLiteral("10.0.0.50"));
        link.run(1000);
        link.inject(b, query(kType, rrtype::PTR), QStringLiteral("10.0.0.50"));
        link.run(15000);
        const auto lost = b.eventsOf(QStringLiteral("lost"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost[0].at - first, 10000);
    }

    void legacyQueriesGetAShortLivedUnicastReply()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        link.run(5000);
        a.sent.clear();
        link.inject(a, query(kType, rrtype::PTR, {}, 0x0100, 0x1234), QStringLiteral("10.0.0.50"), 40000, false);
        QCOMPARE(a.sent.size(), 1);
        const Sent &reply = a.sent.first();
        QCOMPARE(reply.to, QHostAddress(QStringLiteral("10.0.0.50")));
        QCOMPARE(reply.port, 40000);
        QCOMPARE(reply.message.id, 0x1234);
        QCOMPARE(reply.message.questions.size(), 1);
        for (const auto &r : reply.message.answers + reply.message.additionals) {
            QVERIFY(r.ttl <= 10);
            QVERIFY(!r.cacheFlush);
        }
    }

    void hostileFloodKeepsTheCacheBounded()
    {
        SimLink link;
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        b.engine->querier().browse(kType);
        link.run(200);
        for (int i = 0; i < 600; ++i) {
            const Name instance = instanceOf(QByteArray("flood" + QByteArray::number(i)).constData());
            const Name host = {"h" + QByteArray::number(i), "local"};
            Message m;
            m.flags = kFlagResponse | kFlagAuthoritative;
            m.answers.append(Record::ptr(kType, instance, 4500));
            m.additionals.append(Record::srv(instance, 1, host, 120));
            m.additionals.append(Record::txtRecord(instance, {"id=" + QByteArray::number(i)}, 4500));
            for (int k = 0; k < 12; ++k)
                m.additionals.append(Record::a(host, QHostAddress(quint32(0x0a000100 + k)), 120));
            // Names nobody asked about.
            m.additionals.append(Record::srv({"stray" + QByteArray::number(i), "local"}, 1, host, 120));
            m.additionals.append(Record::a({"elsewhere", "local"}, QHostAddress(QStringLiteral("10.0.0.9")), 120));
            link.inject(b, writeMessage(m), QStringLiteral("10.0.0.66"));
        }
        QCOMPARE(b.engine->querier().instanceCount(), 256);
        QVERIFY(b.engine->querier().cache().size() <= 4096);
        QVERIFY(b.engine->querier().cache().find({"stray1", "local"}, rrtype::SRV).isEmpty());
        QVERIFY(b.engine->querier().cache().find({"elsewhere", "local"}, rrtype::A).isEmpty());
        QCOMPARE(b.engine->querier().cache().find({"h1", "local"}, rrtype::A).size(), 8);
        // From outside the link: dropped before anything is read.
        const int before = b.engine->querier().cache().size();
        Message far;
        far.flags = kFlagResponse;
        far.answers.append(Record::ptr(kType, instanceOf("far"), 4500));
        link.inject(b, writeMessage(far), QStringLiteral("192.168.9.9"));
        QCOMPARE(b.engine->querier().cache().size(), before);
    }

    // A peer that claims every name we probe must not drive us into a storm of probes:
    // after 15 conflicts within 10 s, attempts are at least 5 s apart.
    void conflictStormSlowsProbingDown()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        QList<qint64> attempts; // when each new name was first probed
        QSet<QByteArray> names;
        qsizetype handled = 0;
        for (int step = 0; step < 3000 && attempts.size() < 24; ++step) { // at most 30 s of storm
            link.run(10);
            const QList<Sent> probes = a.probes();
            for (; handled < probes.size(); ++handled) {
                Message claim;
                claim.flags = kFlagResponse | kFlagAuthoritative;
                for (const Record &r : probes[handled].message.authorities) {
                    if (r.type != rrtype::SRV)
                        continue;
                    if (!names.contains(r.name.first())) {
                        names.insert(r.name.first());
                        attempts.append(probes[handled].at);
                    }
                    claim.answers.append(Record::srv(r.name, 9, {"squatter", "local"}, 120));
                }
                if (!claim.answers.isEmpty())
                    link.inject(a, writeMessage(claim), QStringLiteral("10.0.0.9"));
            }
        }
        QCOMPARE(attempts.size(), 24);
        for (int i = 1; i < 15; ++i)
            QVERIFY2(attempts[i] - attempts[i - 1] < 1000, qPrintable(QString::number(i)));
        QVERIFY2(attempts[15] - attempts[14] >= 5000, qPrintable(QString::number(attempts[15] - attempts[14])));
        // However long the storm lasts, no 10 s hold more attempts than the rule lets through.
        for (int i = 0; i + 17 < attempts.size(); ++i)
            QVERIFY2(attempts[i + 17] - attempts[i] >= 10'000, qPrintable(QString::number(i)));
    }

    void lostInterfaceLosesItsInstances()
    {
        SimLink link;
        Node &a = link.add(QStringLiteral("10.0.0.1"));
        Node &b = link.add(QStringLiteral("10.0.0.2"));
        a.engine->responder().addService(definition(QStringLiteral("Peer")));
        b.engine->querier().browse(kType);
        link.run(5000);
        QCOMPARE(b.eventsOf(QStringLiteral("resolved")).size(), 1);
        b.engine->setInterfaces({});
        QCOMPARE(b.eventsOf(QStringLiteral("lost")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMdnsEngine)
#include "test_mdns_engine.moc"
