#pragma once
// The record of one transfer, incoming or outgoing, and its status, as the screens and the
// command line show them.
#include "core/protocol.h"
#include <QDateTime>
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

// The order is the value's index, as screens see it.
enum class TransferDirection { receive, send };

// One transfer; immutable, a change builds a new record.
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
    // 0 incoming, 1 outgoing.
    Q_PROPERTY(int direction READ directionIndex CONSTANT)
    // When it ended (finished records only); invalid before.
    Q_PROPERTY(QDateTime endedAt READ endedAt CONSTANT)
    // The recent rate while in progress; -1 while unknown.
    Q_PROPERTY(double bytesPerSecond MEMBER bytesPerSecond CONSTANT)
public:
    QString sessionId;
    QString peerId;
    QString peerName;
    TransferDirection direction = TransferDirection::receive;
    QList<FileEntry> files;
    FileTransferStatus status = TransferStatus::pending;
    qint64 transferredBytes = 0;
    QMap<QString, QString> savedPaths;
    qint64 endedAtMs = 0; // ms since the epoch; 0 while running
    double bytesPerSecond = -1;

    qint64 totalBytes() const;
    TransferSession copyWith(qint64 transferred, double rate = -1) const
    {
        TransferSession s = *this;
        s.transferredBytes = transferred;
        s.bytesPerSecond = rate;
        return s;
    }
    // Pending, waiting for approval and in progress are not; the rest are.
    bool isFinished() const;
    QDateTime endedAt() const;
    int fileCount() const { return int(files.size()); }
    int statusIndex() const { return int(status); }
    int directionIndex() const { return int(direction); }
    QVariantList filesVariant() const;
    QVariantMap savedPathsVariant() const;
};

} // namespace lk

Q_DECLARE_METATYPE(lk::TransferSession)
