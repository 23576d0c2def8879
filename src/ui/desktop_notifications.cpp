#include "ui/desktop_notifications.h"
#include "core/logging.h"
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;
} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QString applicationId, QObject *parent)
    : QObject(parent), _bus(bus), _applicationId(std::move(applicationId))
{
    if (!_bus.isConnected())
        return;
    _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(_onActionInvoked(uint, QString)));
    _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(_onClosed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(ask, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            qCInfo(lcUi) << "no notification service:" << reply.error().message();
            return;
        }
        const QStringList capabilities = reply.value();
        _capabilities = QSet<QString>(capabilities.begin(), capabilities.end());
    });
}

void DesktopNotifications::show(const QString &key, const Notification &notification)
{
    if (!_bus.isConnected())
        return;
    _closedEarly.remove(key);
    _pending.insert(key);
    QStringList actions;
    for (const auto &[actionKey, label] : notification.actions)
        actions << actionKey << label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), _applicationId);
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(notification.staysUntilAnswered ? kCriticalUrgency : kNormalUrgency));
    if (!notification.category.isEmpty())
        hints.insert(QStringLiteral("category"), notification.category);
    // Servers that read markup in the body would take a peer's "<b>" for theirs.
    const QString body = _capabilities.contains(QStringLiteral("body-markup")) ? notification.body.toHtmlEscaped()
                                                                                : notification.body;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    notify << _applicationId.section(QLatin1Char('.'), -1) << _ids.value(key, 0u) << _applicationId
           << notification.summary << body << actions << hints << (notification.staysUntilAnswered ? 0 : -1);
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(notify, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        _pending.remove(key);
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            _closedEarly.remove(key);
            qCInfo(lcUi) << "the notification was not shown:" << reply.error().message();
            return;
        }
        const uint id = reply.value();
        if (_closedEarly.remove(key)) {
            _bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
                           << id);
            return;
        }
        _ids.insert(key, id);
        _keys.insert(id, key);
    });
}

void DesktopNotifications::close(const QString &key)
{
    if (!_bus.isConnected())
        return;
    const auto it = _ids.constFind(key);
    if (it == _ids.cend()) {
        if (_pending.contains(key))
            _closedEarly.insert(key);
        return;
    }
    const uint id = *it;
    _forget(id);
    _bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification")) << id);
}

void DesktopNotifications::_onActionInvoked(uint id, const QString &action)
{
    const auto it = _keys.constFind(id);
    if (it != _keys.cend())
        Q_EMIT actionInvoked(*it, action);
}

void DesktopNotifications::_onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    _forget(id);
}

void DesktopNotifications::_forget(uint id)
{
    const QString key = _keys.take(id);
    if (key.isEmpty())
        return;
    _ids.remove(key);
    Q_EMIT closed(key);
}

} // namespace lk
