#include "ui/transfer_list_model.h"

namespace lk {

namespace {

// Whether a row showing `before` would show `after` alike; lists that are merely not shared
// count as different, which costs at most a row read again.
bool sameRecord(const TransferSession &before, const TransferSession &after)
{
    return before.status == after.status && before.transferredBytes == after.transferredBytes
        && before.bytesPerSecond == after.bytesPerSecond && before.endedAtMs == after.endedAtMs
        && before.peerName == after.peerName && before.direction == after.direction
        && before.files.constData() == after.files.constData() && before.files.size() == after.files.size()
        && before.savedPaths == after.savedPaths;
}

// Whether `after` holds the records of `before`, by session, in the same order from
// position `from` on.
bool sameSessions(const QList<TransferSession> &before, const QList<TransferSession> &after, qsizetype from)
{
    if (after.size() - from != before.size())
        return false;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before.at(i).sessionId != after.at(from + i).sessionId)
            return false;
    return true;
}

} // namespace

TransferListModel::TransferListModel(QObject *parent) : QAbstractListModel(parent) {}

void TransferListModel::setNotifier(QObject *notifier)
{
    auto *transfers = qobject_cast<TransfersNotifier *>(notifier);
    if (transfers == _notifier)
        return;
    disconnect(_connection);
    disconnect(_gone);
    _notifier = transfers;
    if (transfers) {
        _connection = connect(transfers, &Notifier::stateChanged, this, &TransferListModel::_sync);
        // A store torn down (its provider rebuilt) leaves no rows behind.
        _gone = connect(transfers, &QObject::destroyed, this, [this] {
            _notifier = nullptr;
            _sync();
            Q_EMIT notifierChanged();
        });
    }
    _sync();
    Q_EMIT notifierChanged();
}

void TransferListModel::_sync()
{
    const QList<TransferSession> next = _notifier ? _notifier->state() : QList<TransferSession>();
    const qsizetype countBefore = _rows.size();
    const bool anyFinishedBefore = anyFinished();
    if (sameSessions(_rows, next, 0)) {
        // Records replaced in place (progress, a status): only their rows change.
        const QList<TransferSession> before = std::exchange(_rows, next);
        for (qsizetype i = 0; i < _rows.size(); ++i) {
            if (!sameRecord(before.at(i), _rows.at(i))) {
                const QModelIndex changed = index(int(i));
                Q_EMIT dataChanged(changed, changed, {SessionRole});
            }
        }
    } else if (next.size() == _rows.size() + 1 && sameSessions(_rows, next, 1)) {
        // A new record goes first; the rows below keep their delegates.
        beginInsertRows({}, 0, 0);
        _rows = next;
        endInsertRows();
    } else {
        beginResetModel();
        _rows = next;
        endResetModel();
    }
    _finished = std::count_if(_rows.cbegin(), _rows.cend(), [](const TransferSession &s) { return s.isFinished(); });
    if (_rows.size() != countBefore)
        Q_EMIT countChanged();
    if (anyFinished() != anyFinishedBefore)
        Q_EMIT anyFinishedChanged();
}

int TransferListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant TransferListModel::data(const QModelIndex &index, int role) const
{
    if (role != SessionRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue(_rows.at(index.row()));
}

QHash<int, QByteArray> TransferListModel::roleNames() const
{
    return {{SessionRole, QByteArrayLiteral("session")}};
}

} // namespace lk
