// Arbitrary datagrams into the multicast DNS reader, and into a running engine that
// both browses and answers. Whatever arrives: no crash, no hang, no unbounded growth,
// and anything the reader accepts can be written and read back.
#include "manual_clock.h"
#include "discovery/mdns/engine.h"
#include "discovery/mdns/wire.h"
#include <cstdint>
#include <cstdlib>

using namespace lk::mdns;

namespace {

struct Harness {
    lk::ManualClock clock{0};
    Engine engine{clock, RecordTtls{}, 1, Engine::Hooks{}};

    Harness()
    {
        engine.setInterfaces({Interface{1, QStringLiteral("fuzz0"), {InterfaceAddress{QHostAddress(QStringLiteral("10.0.0.1")), 24}}}});
        const Name type = {"_larkspire", "_tcp", "local"};
        engine.responder().addService(ServiceDefinition{QStringLiteral("Fuzz"), type, 4242, {"id=f"}});
        engine.querier().browse(type);
        // Past probing and announcing, so queries are answered too.
        for (int i = 0; i < 50; ++i) {
            clock.advance(250);
            engine.onTimer();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto message = parseMessage(packet)) {
        // What we accept we can also write; the rewrite must read back.
        if (!parseMessage(writeMessage(*message)) && writeMessage(*message).size() <= kMaxPacketBytes)
            std::abort();
    }
    // Alternate the sender between an on-link host and ourselves (our own echo), and
    // the source port between mDNS and a legacy resolver.
    const bool own = size % 2;
    const quint16 port = (size % 3) ? kMdnsPort : 40000;
    harness.engine.onDatagram(packet, QHostAddress(own ? QStringLiteral("10.0.0.1") : QStringLiteral("10.0.0.7")), port, 1, true);
    harness.clock.advance(137);
    harness.engine.onTimer();
    if (harness.engine.querier().cache().size() > 4096 || harness.engine.querier().instanceCount() > 256)
        std::abort();
    return 0;
}
