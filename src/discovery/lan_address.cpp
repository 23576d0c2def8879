#include "discovery/lan_address.h"
#include <QNetworkInterface>

namespace lk {

std::optional<QString> firstNonLoopbackIPv4(const QList<InterfaceAddresses> &listing)
{
    for (const auto &[name, addresses] : listing) {
        Q_UNUSED(name);
        for (const QHostAddress &address : addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // The listing leaves out loopback (127/8) and link-local (169.254/16).
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            return address.toString();
        }
    }
    return std::nullopt;
}

QList<std::pair<QString, QString>> ipv4AddressesByInterface(const QList<InterfaceAddresses> &listing)
{
    QList<std::pair<QString, QString>> result;
    for (const auto &[name, addresses] : listing) {
        for (const QHostAddress &address : addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            result.append({name, address.toString()});
        }
    }
    return result;
}

QList<InterfaceAddresses> systemInterfaceAddresses()
{
    QList<InterfaceAddresses> listing;
    for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry &entry : ni.addressEntries())
            addresses.append(entry.ip());
        listing.append({ni.name(), addresses});
    }
    return listing;
}

QCoro::Task<std::optional<QString>> firstNonLoopbackIPv4()
{
    try {
        QList<InterfaceAddresses> listing;
        for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
            QList<QHostAddress> addresses;
            for (const QNetworkAddressEntry &entry : ni.addressEntries())
                addresses.append(entry.ip());
            listing.append({ni.name(), addresses});
        }
        co_return firstNonLoopbackIPv4(listing);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace lk
