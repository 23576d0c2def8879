#include "discovery/mdns/link.h"

namespace lk::mdns {

bool Interface::isOnLink(const QHostAddress &source) const
{
    for (const auto &a : addresses) {
        if (source.isInSubnet(a.ip, a.prefixLength))
            return true;
    }
    return false;
}

bool Interface::owns(const QHostAddress &address) const
{
    for (const auto &a : addresses) {
        if (a.ip.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

bool Interface::operator==(const Interface &other) const
{
    if (index != other.index || name != other.name || addresses.size() != other.addresses.size())
        return false;
    for (int i = 0; i < addresses.size(); ++i) {
        if (addresses[i].ip != other.addresses[i].ip || addresses[i].prefixLength != other.addresses[i].prefixLength)
            return false;
    }
    return true;
}

const Interface *Link::interface(int index) const
{
    for (const auto &i : interfaces()) {
        if (i.index == index)
            return &i;
    }
    return nullptr;
}

bool Link::isOwnAddress(const QHostAddress &address) const
{
    for (const auto &i : interfaces()) {
        if (i.owns(address))
            return true;
    }
    return false;
}

} // namespace lk::mdns
