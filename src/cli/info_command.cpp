#include "cli/info_command.h"
#include "cli/exit_status.h"
#include "cli/peer_address.h"
#include "core/protocol.h"
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>
#include <memory>
#include <qcoronetworkreply.h>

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

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(peer->address);
    url.setPort(peer->port);
    url.setPath(kInfoPath);
    QNetworkAccessManager network;
    // Peers are on the local network: never through a proxy.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(kInfoTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    const auto abort = QObject::connect(&context.interrupts, &InterruptNotifier::interrupted, reply.get(),
                                        &QNetworkReply::abort);
    co_await reply.get();
    QObject::disconnect(abort);

    if (context.interrupts.count() > 0) {
        context.console.error(QStringLiteral("duzi: cancelled"));
        co_return kExitCancelled;
    }
    if (reply->error() != QNetworkReply::NoError) {
        context.console.error(QStringLiteral("duzi: cannot get the device info of %1: %2")
                                  .arg(positional.first(), reply->errorString()));
        co_return kExitFailure;
    }
    const QByteArray body = reply->readAll();
    if (!json::parseObject(body)) {
        context.console.error(QStringLiteral("duzi: %1 did not answer with a device-info document").arg(positional.first()));
        co_return kExitFailure;
    }
    // As received, so the members keep the peer's order.
    context.console.print(QString::fromUtf8(body).trimmed());
    co_return kExitOk;
}

} // namespace lk::cli
