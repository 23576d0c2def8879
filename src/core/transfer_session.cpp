#include "core/transfer_session.h"

namespace lk {

qint64 TransferSession::totalBytes() const { return totalSize(files); }

bool TransferSession::isFinished() const
{
    return status != TransferStatus::pending && status != TransferStatus::awaitingApproval
        && status != TransferStatus::inProgress;
}

QDateTime TransferSession::endedAt() const
{
    return endedAtMs > 0 ? QDateTime::fromMSecsSinceEpoch(endedAtMs) : QDateTime();
}

QVariantList TransferSession::filesVariant() const { return toVariantList(files); }

QVariantMap TransferSession::savedPathsVariant() const
{
    QVariantMap map;
    for (auto it = savedPaths.begin(); it != savedPaths.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace lk
