#include "transfer/session_progress.h"

namespace lk {

qint64 SessionProgress::report(const QString &sessionId, const QString &fileId, qint64 fileBytes)
{
    Counts &counts = _counts[sessionId];
    qint64 &file = counts.perFile[fileId];
    counts.total += fileBytes - file;
    file = fileBytes;
    return counts.total;
}

} // namespace lk
