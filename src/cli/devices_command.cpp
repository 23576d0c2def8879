#include "cli/devices_command.h"
#include "cli/cli_identity.h"
#include "cli/exit_status.h"
#include "cli/peer_lookup.h"
#include "core/formatting.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace lk::cli {

QJsonObject deviceJson(const LkDevice &device)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), device.id);
    object.insert(QStringLiteral("displayName"), device.displayName);
    object.insert(QStringLiteral("kind"), device.kindName());
    object.insert(QStringLiteral("platform"), device.platform ? QJsonValue(*device.platform) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("address"), device.address);
    object.insert(QStringLiteral("port"), device.port);
    object.insert(QStringLiteral("protocolVersion"), device.protocolVersion);
    object.insert(QStringLiteral("baseUrl"), device.baseUrl());
    return object;
}

QCoro::Task<int> runDevices(QStringList arguments, Context context)
{
    CommandLine line(QStringLiteral("devices"), QStringLiteral("List the devices found on the local network."));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Seconds to look (default 3)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON array of device objects."));
    const QCommandLineOption interface = interfaceOption();
    line.parser.addOptions({timeout, json, interface});
    if (const auto status = line.parse(arguments, context.console))
        co_return *status;
    if (!line.parser.positionalArguments().isEmpty())
        co_return line.usageError(context.console, QStringLiteral("unexpected argument: %1").arg(line.parser.positionalArguments().first()));
    const auto seconds = parseSeconds(line.parser.value(timeout));
    if (!seconds)
        co_return line.usageError(context.console, QStringLiteral("not a number of seconds: %1").arg(line.parser.value(timeout)));

    QStringList interfaces;
    try {
        interfaces = chosenInterfaces(line.parser, interface);
    } catch (const Error &error) {
        co_return line.usageError(context.console, error.text());
    }

    auto loading = CliIdentity::load();
    const auto identity = co_await std::move(loading);
    auto browsing = browsePeers(identity->identity()->id(), std::chrono::milliseconds(qint64(*seconds * 1000)), context,
                                {}, {}, interfaces);
    const QList<LkDevice> devices = co_await std::move(browsing);

    if (line.parser.isSet(json)) {
        QJsonArray array;
        for (const LkDevice &device : devices)
            array.append(deviceJson(device));
        context.console.print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        co_return kExitOk;
    }
    if (devices.isEmpty()) {
        context.console.error(QStringLiteral("no devices found"));
        co_return kExitOk;
    }
    // Columns: name, kind, platform, address:port, id.
    QList<QStringList> rows;
    QList<qsizetype> widths(4, 0);
    for (const LkDevice &device : devices) {
        const QStringList row{visibleControls(device.displayName), device.kindName(),
                              visibleControls(device.platform.value_or(QStringLiteral("-"))),
                              QStringLiteral("%1:%2").arg(device.address).arg(device.port), visibleControls(device.id)};
        for (int i = 0; i < widths.size(); ++i)
            widths[i] = qMax(widths[i], row.at(i).size());
        rows.append(row);
    }
    for (const QStringList &row : rows) {
        QString text;
        for (int i = 0; i < widths.size(); ++i)
            text += row.at(i).leftJustified(widths[i]) + QStringLiteral("  ");
        context.console.print(text + row.last());
    }
    co_return kExitOk;
}

} // namespace lk::cli
