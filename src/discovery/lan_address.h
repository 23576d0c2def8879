#pragma once
// This machine's own IPv4 address on the local network, as the settings page shows it.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>
#include <qcorotask.h>
#include <utility>

namespace lk {

// One interface's IPv4 addresses, as listed by the system.
using InterfaceAddresses = std::pair<QString, QList<QHostAddress>>;

// The first address, walking interfaces and then their addresses in the system's order,
// that is not loopback; none when there is none or the listing fails.
QCoro::Task<std::optional<QString>> firstNonLoopbackIPv4();
// The same walk over a given listing (loopback and link-local addresses are left out
// first, as the system listing does).
std::optional<QString> firstNonLoopbackIPv4(const QList<InterfaceAddresses> &listing);

// Every IPv4 address of the listing but loopback and link-local, with its interface's
// name, in the listing's order.
QList<std::pair<QString, QString>> ipv4AddressesByInterface(const QList<InterfaceAddresses> &listing);
// The system's listing, as the walks above take it.
QList<InterfaceAddresses> systemInterfaceAddresses();

} // namespace lk
