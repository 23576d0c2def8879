// `duzi`: the command-line front end for machines without a display and for scripts. It
// runs one command on the same core library as the desktop application and ends with the
// command's exit status.
#include "cli/cli_identity.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/devices_command.h"
#include "cli/history_command.h"
#include "cli/exit_status.h"
#include "cli/info_command.h"
#include "cli/receive_command.h"
#include "cli/send_command.h"
#include "core/build_info.h"
#include "core/interrupt_notifier.h"
#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <qcorotask.h>

namespace {

using namespace lk::cli;

struct Command {
    QString name;
    QString summary;
    std::function<QCoro::Task<int>(QStringList, Context)> run;
};

const QList<Command> &commands()
{
    static const QList<Command> list{
        {QStringLiteral("devices"), QStringLiteral("List the devices found on the local network."), runDevices},
        {QStringLiteral("send"), QStringLiteral("Send files to a device."), runSend},
        {QStringLiteral("receive"), QStringLiteral("Receive files from other devices until Ctrl-C."), runReceive},
        {QStringLiteral("info"), QStringLiteral("Show the device-info document of a peer."), runInfo},
        {QStringLiteral("history"), QStringLiteral("List the finished transfers, sent and received."), runHistory},
    };
    return list;
}

QCoro::Task<int> dispatch(QStringList arguments, Context context)
{
    CommandLine line(QString(), QStringLiteral("Send and receive files between devices on the local network."));
    line.parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run (below)."),
                                      QStringLiteral("<command> [options]"));
    // Everything after the command belongs to the command.
    line.parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    QString tail = QStringLiteral("Commands:\n");
    for (const Command &command : commands())
        tail += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(8), command.summary);
    tail += QStringLiteral("\nRun 'duzi <command> --help' for the options of a command.\n"
                           "duzi keeps its own device id and name, apart from the desktop application's, in\n  %1\n")
                .arg(CliIdentity::storePath());
    if (const auto status = line.parse(arguments, context.console, tail))
        co_return *status;
    const QStringList positional = line.parser.positionalArguments();
    if (positional.isEmpty())
        co_return line.usageError(context.console, QStringLiteral("no command given"));
    for (const Command &command : commands()) {
        if (command.name != positional.first())
            continue;
        QStringList rest = positional.mid(1);
        rest.prepend(arguments.value(0));
        try {
            // Called outside the co_await: GCC 12 destroys temporaries made inside a
            // co_await expression twice.
            auto running = command.run(rest, context);
            co_return co_await std::move(running);
        } catch (const Interrupted &) {
            context.console.clearStatus();
            context.console.error(QStringLiteral("duzi: cancelled"));
            co_return kExitCancelled;
        } catch (const std::exception &error) {
            context.console.clearStatus();
            context.console.error(QStringLiteral("duzi: %1").arg(lk::errorText(error)));
            co_return kExitFailure;
        }
    }
    co_return line.usageError(context.console, QStringLiteral("unknown command: %1").arg(positional.first()));
}

// A free function, not a lambda: a coroutine must not keep using a closure that is gone
// once the timer has called it.
QCoro::Task<void> runAndQuit(QStringList arguments, Context context, int *status)
{
    *status = co_await dispatch(std::move(arguments), context);
    QCoreApplication::exit(*status);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Larkspire"));
    QCoreApplication::setApplicationName(QStringLiteral("duzi"));
    QCoreApplication::setApplicationVersion(lk::appVersion());

    Console console;
    lk::InterruptNotifier interrupts;
    int status = kExitFailure;
    // Started from the event loop, so that a command ending at once can still quit it.
    QTimer::singleShot(0, &app, [&] { runAndQuit(QCoreApplication::arguments(), Context{console, interrupts}, &status); });
    app.exec();
    return status;
}
