// Sequences of multicast DNS packets into a fresh engine that has our own service
// registered and a browse running, in simulated time, so that what a packet leaves
// behind (probing and conflicts, merge windows of truncated queries, pending and
// suppressed answers, rate limits, the cache and its refresh and expiry) meets the
// packets after it. Whatever arrives: no crash, no hang, bounded state, and everything
// the engine sends is well formed.
//
// Input: one setup byte, then up to kMaxPackets packets, each
//   control (1 byte) | length (2 bytes, big-endian) | payload (length bytes)
// control bits 0-1: sender (0, 1: hosts on the first link; 2: our own address there;
//                   3: a host on the second link, arriving on an unknown interface),
//          bit 2:   source port of a simple resolver instead of 5353,
//          bit 3:   sent to us alone instead of to the group,
//          bit 4:   payload patches one of our recently sent datagrams (see patched()),
//          bits 5-7: how long simulated time runs (with the engine's timers) before it.
// Our own multicasts come back to us, as multicast loop delivers them on a real link.
// With LK_FUZZ_TRACE set, what goes in and out is printed (for writing seeds).
#include "manual_clock.h"
#include "discovery/mdns/engine.h"
#include "discovery/mdns/wire.h"
#include <QLoggingCategory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lk::mdns;

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr int kMaxPackets = 64;
constexpr int kRecentSent = 8;
constexpr int kMaxTicksPerStep = 512;
constexpr int kMaxTicksAtOnce = 8;
constexpr int kMaxSentPerInput = 4096;
// Pauses between packets: within a merge window, across it, past a probe, and long
// enough for records to reach their refresh points and expire.
constexpr qint64 kPauses[8] = {0, 20, 130, 260, 520, 1100, 15'000, 100'000};

const Name kType = {"_larkspire", "_tcp", "local"};
const Name kOtherType = {"_other", "_udp", "local"};
const QHostAddress kOwn(QStringLiteral("198.18.0.1"));
const QHostAddress kOwnSecond(QStringLiteral("198.19.0.1"));
const QHostAddress kSenders[4] = {QHostAddress(QStringLiteral("198.18.0.7")), QHostAddress(QStringLiteral("198.18.0.23")),
                                  kOwn, QHostAddress(QStringLiteral("198.19.0.7"))};

const bool kTrace = std::getenv("LK_FUZZ_TRACE") != nullptr;

void trace(qint64 at, const char *what, const QByteArray &data, const QHostAddress &peer)
{
    if (!kTrace)
        return;
    const auto m = parseMessage(data);
    if (!m) {
        std::fprintf(stderr, "%8lld %s %s: unreadable (%lld bytes)\n", at, what, qPrintable(peer.toString()),
                     qint64(data.size()));
        return;
    }
    std::fprintf(stderr, "%8lld %s %s: flags %04x, %lld/%lld/%lld/%lld", at, what, qPrintable(peer.toString()), m->flags,
                 qint64(m->questions.size()), qint64(m->answers.size()), qint64(m->authorities.size()),
                 qint64(m->additionals.size()));
    for (const auto &q : m->questions)
        std::fprintf(stderr, " ?%s/%d", qPrintable(nameText(q.name)), q.type);
    for (const auto &r : m->answers)
        std::fprintf(stderr, " %s/%d", qPrintable(nameText(r.name)), r.type);
    for (const auto &r : m->authorities)
        std::fprintf(stderr, " ^%s/%d", qPrintable(nameText(r.name)), r.type);
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "fuzz_mdns_sequence: %s\n", why);
    std::abort();
}

class Run {
public:
    explicit Run(quint8 setup)
    {
        Engine::Hooks hooks;
        hooks.send = [this](const OutgoingDatagram &d) { sent(d); };
        hooks.responder.renamed = [](int, const QByteArray &label) {
            if (label.isEmpty() || label.size() > kMaxLabelBytes)
                fail("renamed to a label that cannot be written");
            if (kTrace)
                std::fprintf(stderr, "renamed to %s\n", label.constData());
        };
        _engine = std::make_unique<Engine>(_clock, RecordTtls{}, quint32(setup) * 2654435761u + 1, hooks);
        QList<Interface> interfaces = {Interface{1, QStringLiteral("fuzz0"), {InterfaceAddress{kOwn, 24}}}};
        if (setup & 0x02)
            interfaces.append(Interface{2, QStringLiteral("fuzz1"), {InterfaceAddress{kOwnSecond, 24}}});
        _engine->setInterfaces(interfaces);
        _engine->responder().addService(ServiceDefinition{QStringLiteral("Fuzz"), kType, 53317, {"id=f", "displayName=Fuzz"}});
        if (setup & 0x04)
            _engine->responder().addService(ServiceDefinition{QStringLiteral("Fuzz (2)"), kType, 53318, {"id=g"}});
        _engine->querier().browse(kType);
        if (setup & 0x08)
            _engine->querier().browse(kOtherType);
        // Unless asked to start while still probing, get past probing and announcing.
        if (setup & 0x01)
            runFor(6000);
    }

    void packet(quint8 control, const QByteArray &payload)
    {
        runFor(kPauses[control >> 5]);
        const QHostAddress &from = kSenders[control & 0x03];
        const quint16 port = (control & 0x04) ? 40000 : kMdnsPort;
        const bool multicast = !(control & 0x08);
        const QByteArray data = (control & 0x10) ? patched(payload) : payload;
        // Without a second interface, the host on the second link is off-link and dropped.
        const int ifIndex = (control & 0x03) == 3 ? 0 : 1;
        trace(_clock.monotonicMs(), "in ", data, from);
        _engine->onDatagram(data, from, port, ifIndex, multicast);
        deliverEchoes();
        check();
    }

    void finish()
    {
        runFor(kPauses[7]);
        check();
    }

private:
    // Payload: which recent datagram (counting back from the last one sent), then patches
    // of (offset: 2 bytes, big-endian, from the end when the top bit is set | count | bytes).
    // Lets a sequence answer our own probe or announcement with data of its own, which
    // blind mutation would rarely reach: our host name is random.
    QByteArray patched(const QByteArray &payload) const
    {
        if (_recent.isEmpty() || payload.isEmpty())
            return payload;
        QByteArray out = _recent[_recent.size() - 1 - quint8(payload[0]) % _recent.size()];
        int at = 1;
        while (at + 3 <= payload.size()) {
            const int raw = quint8(payload[at]) << 8 | quint8(payload[at + 1]);
            int count = quint8(payload[at + 2]);
            at += 3;
            count = qMin(count, int(payload.size()) - at);
            int offset = (raw & 0x8000) ? int(out.size()) - (raw & 0x7FFF) : raw;
            offset = qBound(0, offset, int(out.size()));
            if (out.size() < offset + count)
                out.resize(offset + count);
            std::memcpy(out.data() + offset, payload.constData() + at, size_t(count));
            at += count;
        }
        return out;
    }

    void sent(const OutgoingDatagram &d)
    {
        if (++_sentCount > kMaxSentPerInput)
            fail("sends without bound");
        if (d.data.size() > kMaxSendBytes)
            fail("sent a datagram larger than allowed");
        if (!parseMessage(d.data))
            fail("sent a datagram it cannot read back");
        trace(_clock.monotonicMs(), "out", d.data, d.address);
        if (d.port == 0 || (d.address != Engine::kGroup && d.address.isNull()))
            fail("sent to no one");
        _recent.append(d.data);
        if (_recent.size() > kRecentSent)
            _recent.removeFirst();
        if (d.address == Engine::kGroup && _echoes.size() < 64)
            _echoes.append({d.ifIndex, d.data});
    }

    void deliverEchoes()
    {
        // An echo can cause no further send of its own beyond a bounded chain.
        for (int guard = 0; guard < 256 && !_echoes.isEmpty(); ++guard) {
            const auto [ifIndex, data] = _echoes.takeFirst();
            _engine->onDatagram(data, ifIndex == 2 ? kOwnSecond : kOwn, kMdnsPort, ifIndex, true);
        }
        _echoes.clear();
    }

    // Time moves to each deadline in turn and the timers run, as the event loop would.
    void runFor(qint64 ms)
    {
        const qint64 end = _clock.monotonicMs() + ms;
        int ticksNow = 0;
        for (int tick = 0; tick < kMaxTicksPerStep; ++tick) {
            deliverEchoes();
            const qint64 next = _engine->nextDeadline();
            if (next < 0 || next > end)
                break;
            if (next > _clock.monotonicMs()) {
                _clock.advance(next - _clock.monotonicMs());
                ticksNow = 0;
            } else if (++ticksNow > kMaxTicksAtOnce) {
                // A deadline the timers do not move: the event loop would spin on it.
                fail("the timers leave a deadline due");
            }
            _engine->onTimer();
        }
        if (end > _clock.monotonicMs())
            _clock.advance(end - _clock.monotonicMs());
        _engine->onTimer();
        deliverEchoes();
    }

    void check() const
    {
        if (_engine->querier().cache().size() > Cache::kMaxRecords)
            fail("cache over its bound");
        if (_engine->querier().instanceCount() > Querier::kMaxInstances)
            fail("more instances than the browses may hold");
        for (const int id : _engine->responder().serviceIds()) {
            const QByteArray label = _engine->responder().instanceLabel(id);
            if (label.isEmpty() || label.size() > kMaxLabelBytes)
                fail("an instance label that cannot be written");
        }
    }

    lk::ManualClock _clock{0};
    std::unique_ptr<Engine> _engine;
    QList<QByteArray> _recent;
    QList<std::pair<int, QByteArray>> _echoes;
    int _sentCount = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The engine notes dropped datagrams now and then; simulated time makes that often.
    if (!kTrace)
        QLoggingCategory::setFilterRules(QStringLiteral("lk.mdns.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    Run run(data[0]);
    size_t at = 1;
    for (int packets = 0; packets < kMaxPackets && at + 3 <= size; ++packets) {
        const quint8 control = data[at];
        const size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        const size_t take = std::min(length, size - at);
        run.packet(control, QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(take)));
        at += take;
    }
    run.finish();
    return 0;
}
