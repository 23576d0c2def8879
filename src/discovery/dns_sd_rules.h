#pragma once
// The rules every announcement passes before it reaches the network: a checked and
// shortened service type, and TXT attributes with clean keys and values that fit in
// one 255-byte string, in their original order.
#include "discovery/dns_sd_service.h"

namespace lk {

// "_name._tcp" with the name cut to 15 characters, any other protocol label becoming
// "_udp"; nullopt when the type cannot be made valid.
std::optional<QString> normalizedServiceType(const QString &type);

// Keys keep only "!" to "~" without "="; attributes whose key is left empty are dropped;
// each value loses its last UTF-16 code unit until key, "=" and value fit in 255 bytes.
QList<std::pair<QString, QString>> cleanedAttributes(const QList<std::pair<QString, QString>> &attributes);

} // namespace lk
