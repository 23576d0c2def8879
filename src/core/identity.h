#pragma once
// This device's identity: a random id created once and kept, and a display name the
// user may change. One shared object, so every holder sees a rename at once.
#include "core/protocol.h"
#include <QObject>
#include <QString>
#include <memory>
#include <qcorotask.h>

namespace lk {

class Preferences;

class Identity : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString kindName READ kindName CONSTANT)
public:
    static inline const QString kDeviceIdKey = QStringLiteral("lk.device_id");
    static inline const QString kDisplayNameKey = QStringLiteral("lk.display_name");
    // The system this build runs on, as peers are told it.
#if defined(Q_OS_ANDROID)
    static inline const QString kPlatform = QStringLiteral("android");
#elif defined(Q_OS_LINUX)
    static inline const QString kPlatform = QStringLiteral("linux");
#elif defined(Q_OS_WIN)
    static inline const QString kPlatform = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    static inline const QString kPlatform = QStringLiteral("macos");
#else
    static inline const QString kPlatform = QStringLiteral("unknown");
#endif

    Identity(QString id, QString displayName, Preferences *preferences,
             DeviceKind kind = DeviceKind::desktop, QString platform = kPlatform);

    // Loads the stored id (creating and storing one when missing or empty) and the
    // stored name (falling back to defaultName, which is not stored).
    static QCoro::Task<std::shared_ptr<Identity>> load(Preferences &preferences);
    // The computer's host name, or "Windows PC" when there is none.
    static QString defaultName();
    // Assigns, then persists; no checks on the name (callers trim).
    QCoro::Task<void> setDisplayName(QString name);

    QString id() const { return _id; }
    QString displayName() const { return _displayName; }
    DeviceKind kind() const { return _kind; }
    QString kindName() const { return deviceKindText(_kind); }
    QString platform() const { return _platform; }

Q_SIGNALS:
    void displayNameChanged();

private:
    QString _id;
    QString _displayName;
    Preferences *_preferences;
    DeviceKind _kind;
    QString _platform;
};

// The device-info document of this device: the info form carries "port", the sender
// form (port nullopt) does not. Members in protocol order.
QByteArray deviceInfoJson(const Identity &identity, std::optional<int> port);

} // namespace lk
