#include "cli/history_command.h"
#include "cli/cli_identity.h"
#include "cli/exit_status.h"
#include "cli/file_count.h"
#include "core/formatting.h"
#include "transfer/transfer_history.h"
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace lk::cli {

namespace {

const char *const kStatusWords[] = {"pending", "waiting", "in progress", "completed", "failed", "cancelled", "declined"};

QString statusWord(FileTransferStatus status)
{
    return QString::fromLatin1(kStatusWords[int(status)]);
}

QString line(const TransferSession &r)
{
    const bool sent = r.direction == TransferDirection::send;
    const QString what = r.files.size() == 1
                             ? QStringLiteral("%1 (%2)").arg(visibleControls(r.files.first().name), formatBytes(r.totalBytes()))
                             : QStringLiteral("%1 (%2)").arg(fileCount(r.files.size()), formatBytes(r.totalBytes()));
    QString text = QStringLiteral("%1  %2 %3 %4 %5: %6")
                       .arg(r.endedAt().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                            sent ? QStringLiteral("sent") : QStringLiteral("received"), what,
                            sent ? QStringLiteral("to") : QStringLiteral("from"), visibleControls(r.peerName),
                            statusWord(r.status));
    for (const FileEntry &file : r.files) {
        const auto path = r.savedPaths.constFind(file.id);
        if (path == r.savedPaths.constEnd())
            continue;
        text += QStringLiteral("\n  ") + visibleControls(*path);
        if (!QFileInfo::exists(*path))
            text += QStringLiteral(" (moved or deleted)");
    }
    return text;
}

} // namespace

QJsonObject historyJson(const TransferSession &r)
{
    QJsonArray files;
    for (const FileEntry &file : r.files) {
        const auto path = r.savedPaths.constFind(file.id);
        const bool saved = path != r.savedPaths.constEnd();
        files.append(QJsonObject{
            {QStringLiteral("name"), file.name},
            {QStringLiteral("size"), file.size},
            {QStringLiteral("savedPath"), saved ? QJsonValue(*path) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("present"), saved ? QJsonValue(QFileInfo::exists(*path)) : QJsonValue(QJsonValue::Null)},
        });
    }
    return QJsonObject{
        {QStringLiteral("id"), r.sessionId},
        {QStringLiteral("direction"), r.direction == TransferDirection::send ? QStringLiteral("sent") : QStringLiteral("received")},
        {QStringLiteral("peerId"), r.peerId},
        {QStringLiteral("peerName"), r.peerName},
        {QStringLiteral("status"), statusWord(r.status)},
        {QStringLiteral("endedAt"), r.endedAt().toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("transferredBytes"), r.transferredBytes},
        {QStringLiteral("files"), files},
    };
}

QCoro::Task<int> runHistory(QStringList arguments, Context context)
{
    CommandLine command(QStringLiteral("history"),
                        QStringLiteral("List the finished transfers of this command line, newest first."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON array of records."));
    command.parser.addOption(json);
    if (const auto status = command.parse(arguments, context.console))
        co_return *status;
    if (!command.parser.positionalArguments().isEmpty())
        co_return command.usageError(context.console, QStringLiteral("history takes no arguments"));

    const QList<TransferSession> records = TransferHistory(CliIdentity::historyPath()).load();
    if (command.parser.isSet(json)) {
        QJsonArray array;
        for (const TransferSession &r : records)
            array.append(historyJson(r));
        context.console.print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        co_return kExitOk;
    }
    if (records.isEmpty())
        context.console.print(QStringLiteral("no transfers yet"));
    for (const TransferSession &r : records)
        context.console.print(line(r));
    co_return kExitOk;
}

} // namespace lk::cli
