#pragma once
// Whether the desktop prefers dark or light, read from the XDG desktop portal's Settings
// (org.freedesktop.appearance color-scheme) and followed while the application runs.
// Until the portal answers, or when none does, `known` stays false and the window keeps
// what Qt reported at start.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QtQml/qqml.h>

namespace lk {

class SystemAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
public:
    // The portal on `bus` (the session bus unless a test gives a private one).
    explicit SystemAppearance(QObject *parent = nullptr);
    explicit SystemAppearance(const QDBusConnection &bus, QObject *parent = nullptr);

    bool known() const { return _known; }
    bool dark() const { return _dark; }

    // How long the portal may take to answer the first reading.
    static constexpr int kCallTimeoutMs = 5000;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void _onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void _apply(QVariant value);

    QDBusConnection _bus;
    bool _known = false;
    bool _dark = false;
};

} // namespace lk
