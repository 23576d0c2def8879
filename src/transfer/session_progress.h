#pragma once
#include <QHash>
#include <QString>

namespace lk {

// Turns per-file progress reports (running count of one file) into a session's total:
// one running count per file id, summed.
class SessionProgress {
public:
    qint64 report(const QString &sessionId, const QString &fileId, qint64 fileBytes);
    void forget(const QString &sessionId) { _counts.remove(sessionId); }

private:
    struct Counts {
        QHash<QString, qint64> perFile;
        qint64 total = 0; // kept as the sum of perFile, so a report costs O(1)
    };
    QHash<QString, Counts> _counts;
};

} // namespace lk
