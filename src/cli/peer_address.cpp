#include "cli/peer_address.h"

namespace lk::cli {

std::optional<LkDevice> parsePeerAddress(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address needs its brackets, or the port is ambiguous
    if (host.isEmpty() || host.contains(QLatin1Char('[')) || host.contains(QLatin1Char(']'))
        || host.contains(QLatin1Char(' ')))
        return std::nullopt;
    LkDevice device;
    device.displayName = text;
    device.address = host;
    device.port = port;
    return device;
}

} // namespace lk::cli
