#pragma once
// Finished transfers kept across runs: the newest kLimit of them, both ways, in one small
// JSON file, replaced whole on each write so a crash leaves the old file or the new one.
#include "core/transfer_session.h"
#include <QList>
#include <QString>

namespace lk {

class TransferHistory {
public:
    static constexpr int kLimit = 500;

    explicit TransferHistory(QString path) : _path(std::move(path)) {}
    const QString &path() const { return _path; }

    // The records kept, newest first; none when there is no file. A file that cannot be
    // read as a history is renamed to path() + ".damaged" (replacing an older one) and an
    // empty history begins.
    QList<TransferSession> load() const;
    // Keeps the finished ones of `records` (newest first), at most kLimit. Throws
    // FileSystemError when the file cannot be written; the old file then stays.
    void save(const QList<TransferSession> &records) const;

    static QByteArray toJson(const QList<TransferSession> &records);
    // Throws FormatError for anything but a history.
    static QList<TransferSession> fromJson(const QByteArray &bytes);

private:
    QString _path;
};

} // namespace lk
