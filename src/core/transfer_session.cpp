#include "core/transfer_session.h"

namespace lk {

qint64 TransferSession::totalBytes() const { return totalSize(files); }

QVariantList TransferSession::filesVariant() const { return toVariantList(files); }

QVariantMap TransferSession::savedPathsVariant() const
{
    QVariantMap map;
    for (auto it = savedPaths.begin(); it != savedPaths.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace lk
