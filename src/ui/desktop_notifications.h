#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus):
// shows and withdraws notifications under keys of our own, and reports the actions the
// user takes on them. Without a service every call quietly does nothing.
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <utility>

namespace lk {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString summary;
        QString body;                              // plain text; escaped when the server reads markup
        QList<std::pair<QString, QString>> actions; // key, label; "default" is a click on the body
        bool staysUntilAnswered = false;            // no timeout, critical urgency
        QString category;                           // e.g. "transfer", "transfer.complete"
    };

    explicit DesktopNotifications(const QDBusConnection &bus, QString applicationId, QObject *parent = nullptr);

    // Shows `notification` under `key`, replacing one shown under the same key.
    void show(const QString &key, const Notification &notification);
    // Withdraws the notification shown under `key`, if any.
    void close(const QString &key);
    // Whether the server shows action buttons (known once it answered).
    bool supportsActions() const { return _capabilities.contains(QStringLiteral("actions")); }

    static constexpr int kCallTimeoutMs = 5000;

Q_SIGNALS:
    // The user chose `action` on the notification shown under `key`.
    void actionInvoked(const QString &key, const QString &action);
    // The notification shown under `key` is gone from the desktop (dismissed, expired, or
    // closed through close()).
    void closed(const QString &key);

private Q_SLOTS:
    void _onActionInvoked(uint id, const QString &action);
    void _onClosed(uint id, uint reason);

private:
    void _forget(uint id);

    QDBusConnection _bus;
    QString _applicationId;
    QSet<QString> _capabilities;
    QHash<QString, uint> _ids;     // key -> the server's id
    QHash<uint, QString> _keys;    // the server's id -> key
    QSet<QString> _pending;        // shown, the server's id still on its way
    QSet<QString> _closedEarly;    // of those, closed meanwhile
};

} // namespace lk
