#include "ui/system_appearance.h"
#include "core/logging.h"
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The values of color-scheme: 0 no preference, 1 prefers dark, 2 prefers light.
constexpr uint kPrefersDark = 1;
} // namespace

SystemAppearance::SystemAppearance(QObject *parent) : SystemAppearance(QDBusConnection::sessionBus(), parent) {}

SystemAppearance::SystemAppearance(const QDBusConnection &bus, QObject *parent) : QObject(parent), _bus(bus)
{
    if (!_bus.isConnected())
        return;
    _bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(_onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(read, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCInfo(lcUi) << "no colour-scheme preference from the portal:" << reply.error().message();
            return;
        }
        _apply(reply.value().variant());
    });
}

void SystemAppearance::_onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kGroup && key == kKey)
        _apply(value.variant());
}

void SystemAppearance::_apply(QVariant value)
{
    // Older portals wrap the value in one more variant.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>()) {
        qCInfo(lcUi) << "unreadable colour-scheme preference:" << value;
        return;
    }
    const bool dark = value.toUInt() == kPrefersDark;
    if (_known && dark == _dark)
        return;
    _known = true;
    _dark = dark;
    Q_EMIT changed();
}

} // namespace lk
