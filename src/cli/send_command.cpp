#include "cli/send_command.h"
#include "cli/file_count.h"
#include "cli/cli_identity.h"
#include "cli/exit_status.h"
#include "cli/peer_address.h"
#include "cli/peer_lookup.h"
#include "cli/send_progress.h"
#include "app_state/device_reach.h"
#include "core/formatting.h"
#include "core/cancel_token.h"
#include "transfer/send_client.h"
#include "transfer/transfer_history.h"
#include <QFileInfo>
#include <cstdlib>

namespace lk::cli {

namespace {

QString describe(const LkDevice &device)
{
    if (device.id.isEmpty())
        return QStringLiteral("%1:%2").arg(device.address).arg(device.port);
    return QStringLiteral("%1 (%2:%3)").arg(device.displayName, device.address).arg(device.port);
}

QString filesText(int count, qint64 bytes)
{
    return QStringLiteral("%1 (%2)").arg(fileCount(count), formatBytes(bytes));
}

// The send as a record of the command line's history; a history that cannot be written
// costs a warning, never the send's outcome.
void remember(Console &console, const LkDevice &peer, const QStringList &paths, FileTransferStatus status,
              qint64 sentBytes)
{
    TransferSession record;
    record.sessionId = QStringLiteral("send-") + newUuid();
    record.peerId = peer.id;
    record.peerName = peer.displayName.isEmpty() ? describe(peer) : peer.displayName;
    record.direction = TransferDirection::send;
    record.status = status;
    record.transferredBytes = sentBytes;
    record.endedAtMs = SystemClock::instance().nowMs();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        record.files.append(FileEntry{newUuid(), info.fileName(), info.size(), std::nullopt, std::nullopt});
    }
    try {
        const TransferHistory history(CliIdentity::historyPath());
        QList<TransferSession> records = history.load();
        records.prepend(record);
        history.save(records);
    } catch (const std::exception &error) {
        console.error(QStringLiteral("duzi: the history was not written: %1").arg(errorText(error)));
    }
}

} // namespace

QCoro::Task<int> runSend(QStringList arguments, Context context)
{
    CommandLine line(QStringLiteral("send"), QStringLiteral("Offer files to a peer and send them once it accepts."));
    const QCommandLineOption to(QStringList{QStringLiteral("t"), QStringLiteral("to")},
                                QStringLiteral("The peer: its name or id as `duzi devices` lists it, HOST:PORT, "
                                               "or NAME.local[:PORT] (asked for on the network). "
                                               "Without it, the only peer found."),
                                QStringLiteral("NAME|ID|HOST:PORT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to look for the peer on the network (default 3)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The name shown to the peer for this run."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption interface = interfaceOption();
    line.parser.addOptions({to, timeout, name, interface});
    line.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The files to send."),
                                      QStringLiteral("FILE..."));
    const QString tail = QStringLiteral(
        "Exit status: 0 sent, 3 declined by the peer, 4 cancelled (Ctrl-C; the peer is told), 1 any other "
        "failure, 2 usage error.\n");
    if (const auto status = line.parse(arguments, context.console, tail))
        co_return *status;
    const QStringList paths = line.parser.positionalArguments();
    if (paths.isEmpty())
        co_return line.usageError(context.console, QStringLiteral("no files given"));
    const auto seconds = parseSeconds(line.parser.value(timeout));
    if (!seconds)
        co_return line.usageError(context.console, QStringLiteral("not a number of seconds: %1").arg(line.parser.value(timeout)));
    const QString target = line.parser.value(to);
    // A ".local" name is asked for with our own multicast DNS, wherever it has a port.
    const std::optional<PeerEndpoint> localName = parsePeerEndpoint(target);
    const bool byLocalName = localName && localName->isLocalName();
    std::optional<LkDevice> direct = byLocalName ? std::nullopt : parsePeerAddress(target);
    if (line.parser.isSet(to) && target.isEmpty())
        co_return line.usageError(context.console, QStringLiteral("--to needs a name, an id or HOST:PORT"));
    QStringList interfaces;
    try {
        interfaces = chosenInterfaces(line.parser, interface);
    } catch (const Error &error) {
        co_return line.usageError(context.console, error.text());
    }

    // Checked before anyone is asked, so a typo does not cost the peer's user a prompt.
    QList<SendProgress::File> files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            context.console.error(QStringLiteral("duzi: %1: no such file").arg(path));
            co_return kExitFailure;
        }
        if (!info.isFile()) {
            context.console.error(QStringLiteral("duzi: %1: not a file").arg(path));
            co_return kExitFailure;
        }
        files.append({info.fileName(), info.size()});
    }

    const std::optional<QString> nameForRun =
        line.parser.isSet(name) ? std::optional(line.parser.value(name)) : std::nullopt;
    auto loading = CliIdentity::load(nameForRun);
    const auto identity = co_await std::move(loading);
    LkDevice peer;
    const auto wait = std::chrono::milliseconds(qint64(*seconds * 1000));
    if (direct) {
        peer = *direct;
    } else if (byLocalName) {
        DnsSd dnsSd(discoveryOptions(interfaces));
        try {
            auto reaching = reachDevice(*localName, &dnsSd, wait);
            peer = co_await std::move(reaching);
        } catch (const ReachError &error) {
            context.console.error(QStringLiteral("duzi: %1").arg(error.text()));
            co_return kExitFailure;
        }
    } else {
        auto lookingUp = lookUpPeer(identity->identity()->id(), target, wait, context, interfaces);
        peer = co_await std::move(lookingUp);
    }

    const Clock &clock = SystemClock::instance();
    SendProgress progress(context.console, files, clock);
    context.console.print(QStringLiteral("offering %1 to %2, waiting for the answer")
                              .arg(filesText(int(files.size()), progress.totalBytes()), describe(peer)));

    auto cancel = std::make_shared<CancelToken>();
    const auto onInterrupt = QObject::connect(&context.interrupts, &InterruptNotifier::interrupted, cancel.get(), [&] {
        if (context.interrupts.count() > 1)
            std::_Exit(kExitCancelled); // a second Ctrl-C: do not wait for the peer any longer
        context.console.clearStatus();
        context.console.error(QStringLiteral("cancelling"));
        cancel->cancel();
    });
    if (context.interrupts.count() > 0) // Ctrl-C came while the peer was looked up
        cancel->cancel();

    // Until the peer's user answers, the status line says what the wait is for.
    if (context.console.outIsTerminal())
        context.console.setStatus(QStringLiteral("waiting for %1 to accept…").arg(describe(peer)));
    SendClient client(identity->identity());
    const SendClient::ProgressCallback onProgress = [&progress](const QString &id, qint64 sent, qint64 length) {
        progress.report(id, sent, length);
    };
    qint64 acceptedBytes = 0;
    const SendClient::AcceptedCallback onAccepted = [&](const QString &, const QList<FileEntry> &accepted) {
        context.console.clearStatus();
        for (const FileEntry &file : accepted)
            acceptedBytes += file.size;
        if (accepted.size() == files.size())
            context.console.print(QStringLiteral("accepted, sending"));
        else
            context.console.print(QStringLiteral("accepted %1 of %2, sending")
                                      .arg(fileCount(int(accepted.size())), filesText(int(files.size()), progress.totalBytes())));
    };
    const qint64 startedMs = clock.monotonicMs();
    int status = kExitOk;
    QString failure;
    try {
        auto sending = client.send(peer, paths, onProgress, cancel, onAccepted);
        co_await std::move(sending);
    } catch (const SendRejected &error) {
        status = kExitDeclined;
        failure = error.text();
    } catch (const SendCancelled &error) {
        status = kExitCancelled;
        failure = error.text();
    } catch (const std::exception &error) {
        status = kExitFailure;
        failure = errorText(error);
    }
    QObject::disconnect(onInterrupt);
    context.console.clearStatus();
    progress.finish(status == kExitOk);
    remember(context.console, peer, paths,
             status == kExitOk           ? TransferStatus::completed
             : status == kExitDeclined   ? TransferStatus::rejected
             : status == kExitCancelled  ? TransferStatus::cancelled
                                         : TransferStatus::failed,
             status == kExitOk ? acceptedBytes : 0);
    if (status != kExitOk) {
        context.console.error(QStringLiteral("duzi: %1").arg(failure));
        co_return status;
    }
    const double elapsed = qMax<qint64>(1, clock.monotonicMs() - startedMs) / 1000.0;
    context.console.print(QStringLiteral("sent %1 to %2 in %3 s")
                              .arg(filesText(int(files.size()), progress.totalBytes()), describe(peer))
                              .arg(elapsed, 0, 'f', 2));
    co_return kExitOk;
}

} // namespace lk::cli
