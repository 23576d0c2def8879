#pragma once
// An offer waiting for the user's decision: who offers which files, and the one-shot
// answer the receive server waits on.
#include "core/completer.h"
#include "core/protocol.h"
#include <QList>
#include <QObject>
#include <QVariantList>
#include <memory>

namespace lk {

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

} // namespace lk
