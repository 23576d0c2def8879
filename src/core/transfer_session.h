#pragma once
// The record of one incoming transfer and its status, as the screens and the command line
// show them.
#include "core/protocol.h"
#include <QList>
#include <QMap>
#include <QObject>
#include <QVariantList>

namespace lk {

class TransferStatus {
    Q_GADGET
public:
    // The order is the value's index; screens key labels, icons and colours on it.
    enum Value { pending, awaitingApproval, inProgress, completed, failed, cancelled, rejected };
    Q_ENUM(Value)
};
using FileTransferStatus = TransferStatus::Value;

enum class TransferDirection { receive };

// One incoming transfer; immutable, a change builds a new record.
struct TransferSession {
    Q_GADGET
    Q_PROPERTY(QString sessionId MEMBER sessionId CONSTANT)
    Q_PROPERTY(QString peerId MEMBER peerId CONSTANT)
    Q_PROPERTY(QString peerName MEMBER peerName CONSTANT)
    Q_PROPERTY(QVariantList files READ filesVariant CONSTANT)
    Q_PROPERTY(int fileCount READ fileCount CONSTANT)
    Q_PROPERTY(int status READ statusIndex CONSTANT)
    Q_PROPERTY(qint64 transferredBytes MEMBER transferredBytes CONSTANT)
    Q_PROPERTY(qint64 totalBytes READ totalBytes CONSTANT)
    Q_PROPERTY(QVariantMap savedPaths READ savedPathsVariant CONSTANT)
public:
    QString sessionId;
    QString peerId;
    QString peerName;
    TransferDirection direction = TransferDirection::receive;
    QList<FileEntry> files;
    FileTransferStatus status = TransferStatus::pending;
    qint64 transferredBytes = 0;
    QMap<QString, QString> savedPaths;

    qint64 totalBytes() const;
    TransferSession copyWith(qint64 transferred) const
    {
        TransferSession s = *this;
        s.transferredBytes = transferred;
        return s;
    }
    int fileCount() const { return int(files.size()); }
    int statusIndex() const { return int(status); }
    QVariantList filesVariant() const;
    QVariantMap savedPathsVariant() const;
};

} // namespace lk

Q_DECLARE_METATYPE(lk::TransferSession)
