#pragma once
// The records of incoming transfers and of offers waiting for the user's decision, and
// the two in-memory stores that connect the receive server with the screens.
#include "core/completer.h"
#include "state/provider.h"
#include "transfer/protocol.h"
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QVariantList>
#include <memory>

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

QVariant toQmlValue(const QList<TransferSession> &sessions);
QVariant toQmlValue(const QList<LkDevice> &devices);

// One offer waiting for the user's decision. Compared by identity.
class IncomingRequest : public QObject {
    Q_OBJECT
    Q_PROPERTY(lk::LkDevice device READ device CONSTANT)
    Q_PROPERTY(QVariantList files READ filesVariant CONSTANT)
    Q_PROPERTY(qint64 totalBytes READ totalBytes CONSTANT)
    Q_PROPERTY(bool answered READ isAnswered NOTIFY answeredChanged)
    Q_PROPERTY(bool withdrawn READ isWithdrawn NOTIFY withdrawnChanged)
public:
    IncomingRequest(LkDevice device, QList<FileEntry> files);
    const LkDevice &device() const { return _device; }
    const QList<FileEntry> &files() const { return _files; }
    QVariantList filesVariant() const;
    qint64 totalBytes() const;
    bool isAnswered() const { return _completer->isCompleted(); }
    // The sender stopped waiting before anyone answered; a later answer changes nothing.
    bool isWithdrawn() const { return _withdrawn; }
    // The one-shot completion the receive server waits on.
    std::shared_ptr<Completer<PrepareDecision>> completer() const { return _completer; }

Q_SIGNALS:
    void answeredChanged();
    void withdrawnChanged();

private:
    friend class IncomingRequestsNotifier;
    LkDevice _device;
    QList<FileEntry> _files;
    std::shared_ptr<Completer<PrepareDecision>> _completer;
    bool _withdrawn = false;
};
using IncomingRequestPtr = std::shared_ptr<IncomingRequest>;

QVariant toQmlValue(const QList<IncomingRequestPtr> &requests);

class TransfersNotifier : public StateNotifier<QList<TransferSession>> {
    Q_OBJECT
public:
    explicit TransfersNotifier(QObject *parent = nullptr) : StateNotifier({}, parent) {}
    // Replaces the record with the same session id in place, or puts the new one first.
    void upsert(const TransferSession &session);
    // Replaces the record's transferredBytes in place; unknown ids change nothing.
    void updateProgress(const QString &sessionId, qint64 transferredBytes);
};

class IncomingRequestsNotifier : public StateNotifier<QList<IncomingRequestPtr>> {
    Q_OBJECT
public:
    explicit IncomingRequestsNotifier(QObject *parent = nullptr) : StateNotifier({}, parent) {}
    IncomingRequestPtr enqueue(const LkDevice &device, const QList<FileEntry> &files);
    // Completes the request if still unanswered, then removes it from the list.
    void resolve(const IncomingRequestPtr &request, PrepareDecision decision);
    // For QML: `request` is an element of the state, decision 0 accept, 1 reject.
    Q_INVOKABLE void resolve(QObject *request, int decision);
    // The sender stopped waiting: an unanswered request is marked withdrawn, completed
    // as declined (so its waiter ends) and removed from the list. Answered ones stay as
    // they are.
    void withdraw(const IncomingRequestPtr &request);

private:
    void _remove(const IncomingRequestPtr &request);
};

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

Q_DECLARE_METATYPE(lk::TransferSession)
