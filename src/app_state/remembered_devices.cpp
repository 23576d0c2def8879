#include "app_state/remembered_devices.h"
#include "core/errors.h"
#include "core/logging.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <vector>

namespace lk {

namespace {

QJsonObject toJson(const LkDevice &device)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), device.id);
    object.insert(QStringLiteral("displayName"), device.displayName);
    object.insert(QStringLiteral("kind"), device.kindName());
    if (device.platform)
        object.insert(QStringLiteral("platform"), *device.platform);
    object.insert(QStringLiteral("address"), device.address);
    object.insert(QStringLiteral("port"), device.port);
    return object;
}

std::optional<LkDevice> fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue address = object.value(QStringLiteral("address"));
    const QJsonValue port = object.value(QStringLiteral("port"));
    if (!address.isString() || address.toString().isEmpty() || !port.isDouble())
        return std::nullopt;
    const int portNumber = port.toInt(0);
    if (portNumber < 1 || portNumber > 65535)
        return std::nullopt;
    try {
        LkDevice device = LkDevice::fromInfoJson(object, address.toString());
        if (device.id.isEmpty())
            return std::nullopt;
        device.port = portNumber;
        return device;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

} // namespace

RememberedDevices::RememberedDevices(Preferences &preferences, Clock &clock, Probe probe, QObject *parent)
    : QObject(parent), _preferences(preferences), _clock(clock), _probe(std::move(probe)), _timer(clock)
{
    connect(&_timer, &ClockTimer::timeout, this, [this] {
        checkAll();
        _scheduleNext();
    });
    _load();
}

void RememberedDevices::_load()
{
    std::optional<QString> stored;
    try {
        stored = _preferences.getString(kKey);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "the remembered devices could not be read:" << error.what();
    }
    if (!stored)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isArray()) {
        qCWarning(lcState) << "the remembered devices could not be read; starting with none";
        return;
    }
    for (const QJsonValue &value : document.array()) {
        const std::optional<LkDevice> device = fromJson(value);
        if (!device) {
            qCWarning(lcState) << "skipped a remembered device that could not be read";
            continue;
        }
        const bool known = std::any_of(_entries.cbegin(), _entries.cend(),
                                       [&](const Entry &e) { return e.device.id == device->id; });
        if (!known)
            _entries.append({*device, true});
    }
}

void RememberedDevices::_store()
{
    QJsonArray array;
    for (const Entry &entry : std::as_const(_entries))
        array.append(toJson(entry.device));
    try {
        _preferences.setString(kKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &error) {
        qCWarning(lcState) << "storing the remembered devices failed:" << error.what();
    }
}

QVariantList RememberedDevices::entries() const
{
    QVariantList list;
    for (const Entry &entry : _entries)
        list.append(QVariantMap{{QStringLiteral("device"), QVariant::fromValue(entry.device)},
                                {QStringLiteral("reachable"), entry.reachable}});
    return list;
}

void RememberedDevices::remember(const LkDevice &device)
{
    for (Entry &entry : _entries) {
        if (entry.device.id == device.id) {
            entry = {device, true};
            _store();
            Q_EMIT changed();
            return;
        }
    }
    _entries.append({device, true});
    _store();
    Q_EMIT changed();
}

void RememberedDevices::forget(const QString &id)
{
    if (_entries.removeIf([&](const Entry &e) { return e.device.id == id; }) == 0)
        return;
    _store();
    Q_EMIT changed();
}

void RememberedDevices::setChecking(bool on)
{
    if (on == _checking)
        return;
    _checking = on;
    if (!on) {
        _timer.stop();
        ++_round; // answers still on their way change nothing
        return;
    }
    checkAll();
    _scheduleNext();
}

void RememberedDevices::_scheduleNext()
{
    if (_checking)
        _timer.start(kCheckInterval);
}

QCoro::Task<void> RememberedDevices::checkAll()
{
    const int round = ++_round;
    std::vector<QCoro::Task<void>> checks;
    for (const Entry &entry : std::as_const(_entries))
        checks.push_back(_checkOne(entry.device, round));
    for (auto &check : checks)
        co_await std::move(check);
}

QCoro::Task<void> RememberedDevices::_checkOne(LkDevice device, int round)
{
    QPointer<RememberedDevices> self(this);
    bool reachable = false;
    try {
        auto probing = _probe(device.address, device.port, kCheckLimit);
        const LkDevice answered = co_await std::move(probing);
        // Another device now at that address is not the one remembered.
        reachable = answered.id == device.id;
    } catch (const std::exception &) {
        reachable = false;
    }
    if (!self || round != self->_round)
        co_return;
    for (Entry &entry : self->_entries) {
        if (entry.device.id == device.id && entry.device.address == device.address && entry.reachable != reachable) {
            entry.reachable = reachable;
            Q_EMIT self->changed();
        }
    }
}

void RememberedDevices::follow(const QList<LkDevice> &discovered)
{
    bool moved = false;
    for (const LkDevice &found : discovered) {
        for (Entry &entry : _entries) {
            if (entry.device.id != found.id)
                continue;
            if (entry.device.address != found.address || (found.port > 0 && entry.device.port != found.port)) {
                entry.device.address = found.address;
                if (found.port > 0)
                    entry.device.port = found.port;
                moved = true;
            }
            if (!entry.reachable) {
                entry.reachable = true;
                moved = true;
            }
        }
    }
    if (moved) {
        _store();
        Q_EMIT changed();
    }
}

QVariantList RememberedDevices::merged(const QVariantList &discovered) const
{
    QVariantList list;
    QSet<QString> ids;
    for (const QVariant &value : discovered) {
        const LkDevice device = value.value<LkDevice>();
        ids.insert(device.id);
        list.append(QVariantMap{{QStringLiteral("device"), value},
                                {QStringLiteral("remembered"), false},
                                {QStringLiteral("reachable"), true}});
    }
    for (const Entry &entry : _entries) {
        if (ids.contains(entry.device.id))
            continue;
        list.append(QVariantMap{{QStringLiteral("device"), QVariant::fromValue(entry.device)},
                                {QStringLiteral("remembered"), true},
                                {QStringLiteral("reachable"), entry.reachable}});
    }
    return list;
}

} // namespace lk
