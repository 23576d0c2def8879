#include "mdns_test_link.h"
#include <QTimer>

namespace lk::test {

MdnsTestEndpoint::MdnsTestEndpoint(MdnsTestLink &link, QHostAddress address) : _link(link), _address(std::move(address))
{
}

QString MdnsTestEndpoint::open()
{
    if (_link.failOpen)
        return QStringLiteral("Address already in use");
    _open = true;
    return {};
}

QList<mdns::Interface> MdnsTestEndpoint::interfaces() const
{
    return {mdns::Interface{1, QStringLiteral("test0"), {mdns::InterfaceAddress{_address, 24}}}};
}

void MdnsTestEndpoint::send(const mdns::OutgoingDatagram &datagram)
{
    if (_open)
        _link._send(this, datagram);
}

void MdnsTestEndpoint::deliver(const QByteArray &data, const QHostAddress &from, quint16 port, bool multicast)
{
    if (_open)
        Q_EMIT datagramReceived(data, from, port, 1, multicast);
}

DnsSd::Options MdnsTestLink::options(const QString &address, mdns::RecordTtls ttls)
{
    DnsSd::Options options;
    options.ttls = ttls;
    options.transport = [this, address]() -> std::unique_ptr<mdns::Transport> {
        auto endpoint = std::make_unique<MdnsTestEndpoint>(*this, QHostAddress(address));
        _endpoints.append(endpoint.get());
        return endpoint;
    };
    return options;
}

void MdnsTestLink::_send(MdnsTestEndpoint *from, const mdns::OutgoingDatagram &datagram)
{
    _sent.append({from->address(), datagram.data});
    const QHostAddress source = from->address();
    const bool multicast = datagram.address == mdns::Engine::kGroup;
    const QHostAddress to = datagram.address;
    QTimer::singleShot(0, this, [this, datagram, source, multicast, to] {
        for (const auto &endpoint : std::as_const(_endpoints)) {
            if (endpoint && (multicast || endpoint->address() == to))
                endpoint->deliver(datagram.data, source, mdns::kMdnsPort, multicast);
        }
    });
}

void MdnsTestLink::inject(const QByteArray &data, const QString &from)
{
    for (const auto &endpoint : std::as_const(_endpoints)) {
        if (endpoint)
            endpoint->deliver(data, QHostAddress(from), mdns::kMdnsPort, true);
    }
}

} // namespace lk::test
