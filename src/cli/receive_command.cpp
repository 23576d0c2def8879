#include "cli/receive_command.h"
#include "cli/cli_identity.h"
#include "cli/exit_status.h"
#include "cli/offer_prompt.h"
#include "cli/receive_report.h"
#include "app_state/app_state.h"
#include "transfer/receive_server.h"
#include <QDir>
#include <cstdlib>
#include <qcorosignal.h>

namespace lk::cli {

namespace {

QCoro::Task<std::shared_ptr<Identity>> ready(std::shared_ptr<Identity> identity)
{
    co_return identity;
}

} // namespace

QCoro::Task<int> runReceive(QStringList arguments, Context context)
{
    CommandLine line(QStringLiteral("receive"),
                     QStringLiteral("Receive files from other devices: runs the receive server and announces this "
                                    "device on the local network until Ctrl-C."));
    const QCommandLineOption dir(QStringList{QStringLiteral("d"), QStringLiteral("dir")},
                                 QStringLiteral("Save received files in FOLDER (created if missing)."),
                                 QStringLiteral("FOLDER"));
    const QCommandLineOption acceptAll(QStringLiteral("accept-all"), QStringLiteral("Accept every offer without asking."));
    const QCommandLineOption declineAll(QStringLiteral("decline-all"), QStringLiteral("Decline every offer without asking."));
    const QCommandLineOption port(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Listen on PORT (default %1; another one when it is taken; 0 lets "
                                                 "the system choose).").arg(kDefaultPort),
                                  QStringLiteral("PORT"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The name shown to peers for this run."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Write the request log on standard output."));
    line.parser.addOptions({dir, acceptAll, declineAll, port, name, log});
    const QString tail = QStringLiteral(
        "Without --dir, files are saved in the \"%1\" folder of the Downloads folder.\n"
        "Without --accept-all or --decline-all, each offer is asked about on the terminal; with no terminal, "
        "it is declined.\n").arg(ReceiveServer::kSaveFolderName);
    if (const auto status = line.parse(arguments, context.console, tail))
        co_return *status;
    if (!line.parser.positionalArguments().isEmpty())
        co_return line.usageError(context.console,
                                  QStringLiteral("unexpected argument: %1").arg(line.parser.positionalArguments().first()));
    if (line.parser.isSet(acceptAll) && line.parser.isSet(declineAll))
        co_return line.usageError(context.console, QStringLiteral("--accept-all and --decline-all exclude each other"));
    ReceiveServer::Options options;
    if (line.parser.isSet(port)) {
        bool ok = false;
        options.preferredPort = line.parser.value(port).toInt(&ok);
        if (!ok || options.preferredPort < 0 || options.preferredPort > 65535)
            co_return line.usageError(context.console, QStringLiteral("not a port: %1").arg(line.parser.value(port)));
    }
    if (line.parser.isSet(dir)) {
        if (line.parser.value(dir).isEmpty())
            co_return line.usageError(context.console, QStringLiteral("--dir needs a folder"));
        options.saveDir = QDir(line.parser.value(dir)).absolutePath();
    }
    options.requestLog = line.parser.isSet(log);

    OfferPrompt::Policy policy = OfferPrompt::Policy::declineUnasked;
    if (line.parser.isSet(acceptAll))
        policy = OfferPrompt::Policy::acceptAll;
    else if (line.parser.isSet(declineAll))
        policy = OfferPrompt::Policy::declineAll;
    else if (context.console.inIsTerminal())
        policy = OfferPrompt::Policy::ask;

    const std::optional<QString> nameForRun =
        line.parser.isSet(name) ? std::optional(line.parser.value(name)) : std::nullopt;
    auto loading = CliIdentity::load(nameForRun);
    const auto identity = co_await std::move(loading);

    // The same state container as the desktop application, with this run's identity and
    // server settings: it builds the server with its callbacks into the two stores,
    // starts it, and announces it.
    AppState::Options stateOptions;
    stateOptions.preferences = &identity->preferences();
    stateOptions.server = options;
    // Only --dir or the default folder: no stored choice applies here.
    stateOptions.server.chosenSaveDir = [] { return QString(); };
    stateOptions.historyFile = CliIdentity::historyPath();
    AppState state(stateOptions);
    state.identityProvider.overrideWith([loaded = identity->identity()](ProviderRef) { return ready(loaded); });
    ReceiveReport report(context.console, *state.transfersProvider.notifier(), state.clock());
    OfferPrompt prompt(*state.incomingRequestsProvider.notifier(), context.console, policy);

    auto starting = state.serverProvider.future();
    const std::shared_ptr<ReceiveServer> server = co_await std::move(starting);
    const int listening = server->port();
    if (line.parser.isSet(port) && options.preferredPort != 0 && listening != options.preferredPort)
        context.console.error(QStringLiteral("port %1 is taken; listening on %2 instead").arg(options.preferredPort).arg(listening));
    // Made now, so that a folder that cannot be created stops the run before anyone offers.
    const QString saveDir = server->saveDir();
    context.console.print(QStringLiteral("receiving as %1 (%2) on port %3, saving to %4; Ctrl-C stops")
                              .arg(identity->identity()->displayName(), identity->identity()->id())
                              .arg(listening)
                              .arg(saveDir));

    if (context.interrupts.count() == 0) // else Ctrl-C came while starting
        co_await qCoro(&context.interrupts, &InterruptNotifier::interrupted);
    const auto forceQuit = QObject::connect(&context.interrupts, &InterruptNotifier::interrupted, [] {
        std::_Exit(kExitCancelled); // a second Ctrl-C while stopping
    });
    context.console.clearStatus();
    context.console.print(QStringLiteral("stopping"));
    // Declines offers still waiting, withdraws the announcement and closes every
    // connection; ends once cut-off uploads have removed their unfinished files.
    co_await state.shutdown();
    QObject::disconnect(forceQuit);
    co_return kExitOk;
}

} // namespace lk::cli
