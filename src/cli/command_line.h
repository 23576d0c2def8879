#pragma once
// What every command shares: the console and Ctrl-C, and the handling of its command line
// (--help, --version, and usage errors that end with status 2 and a hint).
#include "cli/console.h"
#include "core/errors.h"
#include "core/interrupt_notifier.h"
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace lk::cli {

// The user pressed Ctrl-C while a command waited; it ends with the cancelled status.
class Interrupted : public Error {
public:
    Interrupted() : Error(QStringLiteral("cancelled")) {}
};

struct Context {
    Console &console;
    InterruptNotifier &interrupts;
};

class CommandLine {
public:
    // `command` is the command's name ("send"); empty for `duzi` itself.
    CommandLine(QString command, const QString &description);

    QCommandLineParser parser;

    // Parses `arguments` (the first is the program). Returns a status when the command
    // must end at once: help or version printed (0), or a usage error printed (2).
    std::optional<int> parse(const QStringList &arguments, Console &console, const QString &helpTail = {});
    // Prints `message` as a usage error with a hint to --help; returns the usage status.
    int usageError(Console &console, const QString &message) const;
    // The program and command as the user typed them: "duzi send".
    QString name() const;

private:
    QString _command;
    QCommandLineOption _help;
    QCommandLineOption _version;
};

// A time in seconds as given on a command line: a non-negative number, fractions allowed.
std::optional<double> parseSeconds(const QString &text);

} // namespace lk::cli
