#include "core/identity.h"
#include "core/preferences.h"
#include "core/json_writer.h"
#include <QSysInfo>
#include <QUuid>

namespace lk {

Identity::Identity(QString id, QString displayName, Preferences *preferences, DeviceKind kind,
                   QString platform)
    : _id(std::move(id)), _displayName(std::move(displayName)), _preferences(preferences),
      _kind(kind), _platform(std::move(platform))
{
}

QString Identity::defaultName()
{
    try {
        const QString host = QSysInfo::machineHostName();
        if (!host.isEmpty())
            return host;
    } catch (...) {
    }
    return QStringLiteral("Windows PC");
}

QCoro::Task<std::shared_ptr<Identity>> Identity::load(Preferences &preferences)
{
    std::optional<QString> id = preferences.getString(kDeviceIdKey);
    if (!id || id->isEmpty()) {
        id = newUuid();
        preferences.setString(kDeviceIdKey, *id);
    }
    std::optional<QString> name = preferences.getString(kDisplayNameKey);
    co_return std::make_shared<Identity>(*id, name ? *name : defaultName(), &preferences);
}

QCoro::Task<void> Identity::setDisplayName(QString name)
{
    _displayName = name;
    Q_EMIT displayNameChanged();
    if (_preferences)
        _preferences->setString(kDisplayNameKey, name);
    co_return;
}

QByteArray deviceInfoJson(const Identity &identity, std::optional<int> port)
{
    JsonWriter w;
    w.beginObject()
        .key(QStringLiteral("id")).value(identity.id())
        .key(QStringLiteral("displayName")).value(identity.displayName())
        .key(QStringLiteral("kind")).value(deviceKindText(DeviceKind::desktop))
        .key(QStringLiteral("platform")).value(identity.platform())
        .key(QStringLiteral("protocolVersion")).value(qint64(kProtocolVersion));
    if (port)
        w.key(QStringLiteral("port")).value(qint64(*port));
    w.endObject();
    return w.take();
}

} // namespace lk
