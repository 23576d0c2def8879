#include "cli/command_line.h"
#include "cli/exit_status.h"
#include <QCoreApplication>
#include <cmath>

namespace lk::cli {

CommandLine::CommandLine(QString command, const QString &description)
    : _command(std::move(command)),
      _help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
      _version(QStringList{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version and exit."))
{
    parser.setApplicationDescription(description);
    parser.addOption(_help);
    parser.addOption(_version);
}

QString CommandLine::name() const
{
    return _command.isEmpty() ? QStringLiteral("duzi") : QStringLiteral("duzi ") + _command;
}

std::optional<int> CommandLine::parse(const QStringList &arguments, Console &console, const QString &helpTail)
{
    QStringList withName = arguments;
    if (withName.isEmpty())
        withName.append(name());
    else
        withName[0] = name();
    if (!parser.parse(withName))
        return usageError(console, parser.errorText());
    if (parser.isSet(_help)) {
        QString text = parser.helpText();
        // The parser names the program's file; show the command as it is typed.
        static const QString usage = QStringLiteral("Usage: ");
        if (text.startsWith(usage)) {
            const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
            text.replace(0, end < 0 ? text.indexOf(QLatin1Char('\n')) : end, usage + name());
        }
        if (!helpTail.isEmpty())
            text += QLatin1Char('\n') + helpTail;
        console.print(text.trimmed());
        return kExitOk;
    }
    if (parser.isSet(_version)) {
        console.print(QStringLiteral("duzi %1").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    return std::nullopt;
}

int CommandLine::usageError(Console &console, const QString &message) const
{
    console.error(QStringLiteral("%1: %2").arg(name(), message));
    console.error(QStringLiteral("Try '%1 --help' for more information.").arg(name()));
    return kExitUsage;
}

std::optional<double> parseSeconds(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace lk::cli
