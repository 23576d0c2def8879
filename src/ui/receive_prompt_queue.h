#pragma once
// Which incoming offer the window asks about now. Offers wait in the order they arrived;
// one is shown at a time, the oldest one nobody has answered yet. The screens only show
// `current` and hand back the user's answer; the order, the skipping of offers that were
// answered or withdrawn meanwhile, and the declining of a prompt that goes away unanswered
// live here, where a unit test can check them.
#include "transfer/incoming_requests_notifier.h"
#include "ui/qml_enums.h"
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lk {

class ReceivePromptQueue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The store of waiting offers.
    Q_PROPERTY(lk::IncomingRequestsNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    // False while nothing can be shown (no window yet): offers wait until it turns true.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // The IncomingRequest to ask about now, or null. It stays until answer() is called,
    // even when its sender withdraws it meanwhile.
    Q_PROPERTY(QObject *current READ currentObject NOTIFY currentChanged)

public:
    explicit ReceivePromptQueue(QObject *parent = nullptr);
    // An offer still on screen counts as declined.
    ~ReceivePromptQueue() override;

    IncomingRequestsNotifier *notifier() const { return _notifier; }
    void setNotifier(IncomingRequestsNotifier *notifier);
    bool isActive() const { return _active; }
    void setActive(bool active);
    const IncomingRequestPtr &current() const { return _current; }
    QObject *currentObject() const { return _current.get(); }

    // Answers the current offer (if still unanswered) and lets it go; the next waiting
    // offer becomes current on the next turn of the event loop, after whatever showed
    // this one has finished closing.
    Q_INVOKABLE void answer(lk::QmlDecision::Value decision);

    // Made by QML, it shows nothing before all its properties are set and the items around
    // it exist.
    void classBegin() override { _completed = false; }
    void componentComplete() override;

Q_SIGNALS:
    void notifierChanged();
    void activeChanged();
    void currentChanged();
    // The sender of the current offer stopped waiting; the prompt should close (and still
    // call answer(), which then changes nothing).
    void currentWithdrawn(QObject *request);

private:
    void _advance();
    bool _anyWaiting() const;

    QPointer<IncomingRequestsNotifier> _notifier;
    QMetaObject::Connection _stateConnection;
    QMetaObject::Connection _withdrawnConnection;
    bool _active = true;
    bool _completed = true;
    // Held so the offer outlives its removal from the store while its prompt closes.
    IncomingRequestPtr _current;
};

} // namespace lk
