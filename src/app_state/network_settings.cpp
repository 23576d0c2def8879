#include "app_state/network_settings.h"
#include "core/logging.h"
#include "discovery/advertiser.h"
#include "discovery/dns_sd.h"
#include "discovery/lan_address.h"
#include "discovery/mdns/udp_transport.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QPointer>
#include <QVariantMap>

namespace lk {

NetworkSettings::NetworkSettings(Preferences &preferences, QStringList environment, std::function<DnsSd &()> dnsSd,
                                 QObject *parent)
    : QObject(parent), _preferences(preferences), _environment(std::move(environment)), _dnsSd(std::move(dnsSd))
{
    // A store that cannot be read leaves the defaults: every interface, visible.
    try {
        if (const auto stored = _preferences.getString(kInterfacesKey)) {
            const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
            for (const QJsonValue &value : document.array()) {
                if (value.isString() && !value.toString().isEmpty() && !_interfaces.contains(value.toString()))
                    _interfaces.append(value.toString());
            }
        }
        _visible = _preferences.getBool(kVisibleKey).value_or(true);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "the network settings could not be read:" << error.what();
    }
}

void NetworkSettings::setInterfaces(const QStringList &names)
{
    QStringList chosen;
    for (const QString &name : names) {
        if (!name.isEmpty() && !chosen.contains(name))
            chosen.append(name);
    }
    if (chosen == _interfaces)
        return;
    _interfaces = chosen;
    try {
        _preferences.setString(kInterfacesKey,
                               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(chosen)).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &error) {
        qCWarning(lcState) << "storing the interface choice failed:" << error.what();
    }
    Q_EMIT interfacesChanged();
    if (_environment.isEmpty())
        _dnsSd().setInterfaces(_interfaces);
}

void NetworkSettings::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    _visible = visible;
    try {
        _preferences.setBool(kVisibleKey, visible);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "storing the visibility failed:" << error.what();
    }
    Q_EMIT visibleChanged();
    _applyVisible();
}

void NetworkSettings::setAdvertiser(std::shared_ptr<Advertiser> advertiser)
{
    _advertiser = std::move(advertiser);
}

QCoro::Task<void> NetworkSettings::_applyVisible()
{
    // One start or stop at a time; a switch flipped meanwhile is taken up afterwards.
    if (_applying) {
        _applyAgain = true;
        co_return;
    }
    QPointer<NetworkSettings> self(this);
    _applying = true;
    do {
        _applyAgain = false;
        const std::shared_ptr<Advertiser> advertiser = _advertiser;
        if (!advertiser)
            break;
        try {
            if (_visible)
                co_await advertiser->start();
            else
                co_await advertiser->stop();
        } catch (const std::exception &error) {
            qCWarning(lcState) << "changing the announcement failed:" << error.what();
        }
        if (!self)
            co_return;
    } while (_applyAgain);
    _applying = false;
}

QVariantList NetworkSettings::addresses() const
{
    QVariantList list;
    for (const auto &[name, address] : ipv4AddressesByInterface(systemInterfaceAddresses()))
        list.append(QVariantMap{{QStringLiteral("interface"), name}, {QStringLiteral("address"), address}});
    return list;
}

QStringList NetworkSettings::availableInterfaces() const
{
    QStringList names;
    for (const mdns::Interface &iface : mdns::UdpTransport::eligibleInterfaces(QNetworkInterface::allInterfaces(), {}))
        names.append(iface.name);
    // A chosen interface that is down right now stays choosable.
    for (const QString &name : _interfaces) {
        if (!names.contains(name))
            names.append(name);
    }
    names.sort();
    return names;
}

} // namespace lk
