#include "transfer/transfer_history.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include "core/logging.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <iterator>

namespace lk {

namespace {

constexpr int kVersion = 1;

const char *const kStatusNames[] = {"pending", "awaitingApproval", "inProgress", "completed",
                                    "failed",  "cancelled",        "rejected"};

QString statusName(FileTransferStatus status)
{
    return QString::fromLatin1(kStatusNames[int(status)]);
}

FileTransferStatus statusFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kStatusNames)); ++i)
        if (name == QLatin1String(kStatusNames[i]))
            return FileTransferStatus(i);
    throw FormatError(QStringLiteral("unknown status \"%1\"").arg(name));
}

// Written straight to text, keys in the order a JSON document would sort them: a history
// of records with a hundred thousand files each is saved whenever a record ends, and a
// document of objects built first would cost several times the text.
void writeRecord(JsonWriter &out, const TransferSession &s)
{
    out.beginObject();
    out.key(QStringLiteral("direction")).value(s.direction == TransferDirection::send ? QStringLiteral("send") : QStringLiteral("receive"));
    out.key(QStringLiteral("endedAt")).value(s.endedAtMs);
    out.key(QStringLiteral("files")).beginArray();
    for (const FileEntry &f : s.files) {
        out.beginObject();
        out.key(QStringLiteral("id")).value(f.id);
        out.key(QStringLiteral("name")).value(f.name);
        const auto saved = s.savedPaths.constFind(f.id);
        if (saved != s.savedPaths.constEnd())
            out.key(QStringLiteral("savedPath")).value(*saved);
        out.key(QStringLiteral("size")).value(f.size);
        out.endObject();
    }
    out.endArray();
    out.key(QStringLiteral("id")).value(s.sessionId);
    out.key(QStringLiteral("peerId")).value(s.peerId);
    out.key(QStringLiteral("peerName")).value(s.peerName);
    out.key(QStringLiteral("status")).value(statusName(s.status));
    out.key(QStringLiteral("transferred")).value(s.transferredBytes);
    out.endObject();
}

TransferSession recordFrom(const QJsonValue &value)
{
    if (!value.isObject())
        throw FormatError(QStringLiteral("a record is not an object"));
    const QJsonObject o = value.toObject();
    TransferSession s;
    s.sessionId = json::requiredString(o, QStringLiteral("id"));
    s.peerId = json::optionalString(o, QStringLiteral("peerId")).value_or(QString());
    s.peerName = json::requiredString(o, QStringLiteral("peerName"));
    const QString direction = json::requiredString(o, QStringLiteral("direction"));
    if (direction != QLatin1String("send") && direction != QLatin1String("receive"))
        throw FormatError(QStringLiteral("unknown direction \"%1\"").arg(direction));
    s.direction = direction == QLatin1String("send") ? TransferDirection::send : TransferDirection::receive;
    s.status = statusFromName(json::requiredString(o, QStringLiteral("status")));
    s.endedAtMs = json::requiredInteger(o, QStringLiteral("endedAt"));
    s.transferredBytes = json::optionalInteger(o, QStringLiteral("transferred")).value_or(0);
    const QJsonValue files = o.value(QStringLiteral("files"));
    if (!files.isArray())
        throw FormatError(QStringLiteral("files is not a list"));
    for (const QJsonValue &entry : files.toArray()) {
        if (!entry.isObject())
            throw FormatError(QStringLiteral("a file is not an object"));
        const QJsonObject f = entry.toObject();
        FileEntry file;
        file.id = json::requiredString(f, QStringLiteral("id"));
        file.name = json::requiredString(f, QStringLiteral("name"));
        file.size = json::requiredInteger(f, QStringLiteral("size"));
        if (const auto saved = json::optionalString(f, QStringLiteral("savedPath")))
            s.savedPaths.insert(file.id, *saved);
        s.files.append(file);
    }
    return s;
}

} // namespace

QByteArray TransferHistory::toJson(const QList<TransferSession> &records)
{
    JsonWriter out;
    out.beginObject().key(QStringLiteral("records")).beginArray();
    int written = 0;
    for (const TransferSession &s : records) {
        if (!s.isFinished())
            continue;
        if (written++ == kLimit)
            break;
        writeRecord(out, s);
    }
    out.endArray().key(QStringLiteral("version")).value(qint64(kVersion)).endObject();
    return out.take();
}

QList<TransferSession> TransferHistory::fromJson(const QByteArray &bytes)
{
    const auto document = json::parseObject(bytes);
    if (!document)
        throw FormatError(QStringLiteral("not a JSON object"));
    if (json::requiredInteger(*document, QStringLiteral("version")) != kVersion)
        throw FormatError(QStringLiteral("unknown version"));
    const QJsonValue records = document->value(QStringLiteral("records"));
    if (!records.isArray())
        throw FormatError(QStringLiteral("records is not a list"));
    QList<TransferSession> list;
    for (const QJsonValue &record : records.toArray()) {
        TransferSession s = recordFrom(record);
        if (!s.isFinished())
            throw FormatError(QStringLiteral("a record that never ended"));
        if (list.size() < kLimit)
            list.append(std::move(s));
    }
    return list;
}

QList<TransferSession> TransferHistory::load() const
{
    QFile file(_path);
    if (!file.exists())
        return {};
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemError(file.errorString());
        return fromJson(file.readAll());
    } catch (const std::exception &error) {
        qCWarning(lcState) << "the transfer history" << _path << "is set aside:" << error.what();
        file.close();
        const QString aside = _path + QStringLiteral(".damaged");
        QFile::remove(aside);
        if (!QFile::rename(_path, aside))
            QFile::remove(_path);
        return {};
    }
}

void TransferHistory::save(const QList<TransferSession> &records) const
{
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson(records)) < 0 || !file.commit())
        throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(_path, file.errorString()));
}

} // namespace lk
