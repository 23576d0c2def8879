#include "cli/info_command.h"
#include "app_state/device_reach.h"
#include "cli/exit_status.h"
#include "cli/peer_address.h"
#include "core/interrupt_notifier.h"
#include "core/protocol.h"

namespace lk::cli {

namespace {
constexpr int kInfoTimeoutMs = 5000;
}

QCoro::Task<int> runInfo(QStringList arguments, Context context)
{
    CommandLine line(QStringLiteral("info"), QStringLiteral("Show the device-info document of a peer."));
    line.parser.addPositionalArgument(QStringLiteral("HOST:PORT"), QStringLiteral("The peer's address and port."));
    if (const auto status = line.parse(arguments, context.console))
        co_return *status;
    const QStringList positional = line.parser.positionalArguments();
    if (positional.size() != 1)
        co_return line.usageError(context.console, QStringLiteral("expected exactly one HOST:PORT"));
    const auto peer = parsePeerAddress(positional.first());
    if (!peer)
        co_return line.usageError(context.console, QStringLiteral("not a HOST:PORT: %1").arg(positional.first()));

    QByteArray body;
    try {
        // Named first: GCC 12 destroys temporaries inside a co_await expression twice.
        auto fetching = fetchInfoDocument(PeerEndpoint{peer->address, peer->port}, std::chrono::milliseconds(kInfoTimeoutMs),
                                          &context.interrupts);
        body = co_await std::move(fetching);
    } catch (const ReachError &error) {
        if (context.interrupts.count() > 0) {
            context.console.error(QStringLiteral("duzi: cancelled"));
            co_return kExitCancelled;
        }
        context.console.error(QStringLiteral("duzi: cannot get the device info of %1: %2")
                                  .arg(positional.first(), error.text()));
        co_return kExitFailure;
    }
    if (!json::parseObject(body)) {
        context.console.error(QStringLiteral("duzi: %1 did not answer with a device-info document").arg(positional.first()));
        co_return kExitFailure;
    }
    // As received, so the members keep the peer's order.
    context.console.print(QString::fromUtf8(body).trimmed());
    co_return kExitOk;
}

} // namespace lk::cli
