#pragma once
// The transfers store as a list model for the transfers page: one row per record, newest
// first, its `session` the record itself. A long history costs the page only the rows on
// screen: a record replaced in place changes that row alone, a new record is one inserted
// row, and any other change resets the model once, never row by row.
#include "transfer/transfers_notifier.h"
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lk {

class TransferListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The TransfersNotifier whose records are listed.
    Q_PROPERTY(QObject *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Whether any record has ended (what "Clear finished" would remove).
    Q_PROPERTY(bool anyFinished READ anyFinished NOTIFY anyFinishedChanged)

public:
    enum Role { SessionRole = Qt::UserRole + 1 };

    explicit TransferListModel(QObject *parent = nullptr);

    QObject *notifier() const { return _notifier; }
    void setNotifier(QObject *notifier);
    int count() const { return int(_rows.size()); }
    bool anyFinished() const { return _finished > 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void notifierChanged();
    void countChanged();
    void anyFinishedChanged();

private:
    void _sync();

    QPointer<TransfersNotifier> _notifier;
    QMetaObject::Connection _connection;
    QMetaObject::Connection _gone;
    QList<TransferSession> _rows;
    qsizetype _finished = 0;
};

} // namespace lk
