#include "discovery/mdns/udp_transport.h"
#include "core/logging.h"
#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>
#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <sys/socket.h>
#endif


namespace lk::mdns {

UdpTransport::UdpTransport(QStringList allowList, int pollMs, QObject *parent)
    : Transport(parent), _allowList(std::move(allowList))
{
    _pollTimer.setInterval(pollMs);
    connect(&_pollTimer, &QTimer::timeout, this, &UdpTransport::_poll);
}

UdpTransport::~UdpTransport()
{
    close();
}

QList<Interface> UdpTransport::eligibleInterfaces(const QList<QNetworkInterface> &all, const QStringList &allowList)
{
    QList<Interface> result;
    for (const auto &ni : all) {
        const auto flags = ni.flags();
        const bool named = allowList.contains(ni.name());
        if (!allowList.isEmpty() && !named)
            continue;
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        const bool loopback = flags & QNetworkInterface::IsLoopBack;
        if (loopback ? !named : !(flags & QNetworkInterface::CanMulticast))
            continue;
        Interface iface;
        iface.index = ni.index();
        iface.name = ni.name();
        iface.mtu = ni.maximumTransmissionUnit();
        for (const auto &entry : ni.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                iface.addresses.append(InterfaceAddress{entry.ip(), entry.prefixLength()});
        }
        if (!iface.addresses.isEmpty())
            result.append(iface);
    }
    return result;
}

QString UdpTransport::open()
{
    if (_socket)
        return {};
    _socket = new QUdpSocket(this);
    // Other responders (a system daemon, a second copy) share the port.
    if (!_socket->bind(QHostAddress::AnyIPv4, kMdnsPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        const QString error = _socket->errorString();
        delete _socket;
        _socket = nullptr;
        return error;
    }
    _socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
    _socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
#if defined(Q_OS_LINUX) && defined(IP_MULTICAST_ALL)
    // Otherwise Linux also delivers groups joined by other sockets on other interfaces.
    const int off = 0;
    ::setsockopt(int(_socket->socketDescriptor()), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
#endif
    connect(_socket, &QUdpSocket::readyRead, this, &UdpTransport::_read);
    _poll();
    _pollTimer.start();
    return {};
}

void UdpTransport::close()
{
    _pollTimer.stop();
    if (!_socket)
        return;
    const QHostAddress group = Engine::kGroup;
    for (int index : std::as_const(_joined))
        _socket->leaveMulticastGroup(group, QNetworkInterface::interfaceFromIndex(index));
    _joined.clear();
    _socket->close();
    delete _socket;
    _socket = nullptr;
}

void UdpTransport::_poll()
{
    if (!_socket)
        return;
    const QList<Interface> now = eligibleInterfaces(QNetworkInterface::allInterfaces(), _allowList);
    QSet<int> wanted;
    for (const auto &iface : now)
        wanted.insert(iface.index);
    const QList<int> joinedBefore = _joined.values();
    for (int index : joinedBefore) {
        if (wanted.contains(index))
            continue;
        _socket->leaveMulticastGroup(Engine::kGroup, QNetworkInterface::interfaceFromIndex(index));
        _joined.remove(index);
    }
    QList<Interface> joined;
    for (const auto &iface : now) {
        if (!_joined.contains(iface.index)) {
            // Failing because the membership already exists counts as joined.
            if (!_socket->joinMulticastGroup(Engine::kGroup, QNetworkInterface::interfaceFromIndex(iface.index))
                && _socket->error() != QAbstractSocket::AddressInUseError) {
                qCWarning(lcMdns) << "could not join the group on" << iface.name << ":" << _socket->errorString();
                continue;
            }
            _joined.insert(iface.index);
        }
        joined.append(iface);
    }
    if (joined != _interfaces) {
        _interfaces = joined;
        Q_EMIT interfacesChanged();
    }
}

void UdpTransport::setAllowList(const QStringList &names)
{
    if (names == _allowList)
        return;
    _allowList = names;
    _poll();
}

void UdpTransport::_read()
{
    while (_socket && _socket->hasPendingDatagrams()) {
        // One byte over the limit is enough to tell an oversized datagram.
        const QNetworkDatagram d = _socket->receiveDatagram(kMaxPacketBytes + 1);
        if (!d.isValid())
            continue;
        const QHostAddress destination = d.destinationAddress();
        const bool multicast = destination.isNull() || destination.isMulticast();
        Q_EMIT datagramReceived(d.data(), d.senderAddress(), quint16(d.senderPort()), int(d.interfaceIndex()), multicast);
    }
}

void UdpTransport::send(const OutgoingDatagram &datagram)
{
    if (!_socket)
        return;
    QNetworkDatagram d(datagram.data, datagram.address, datagram.port);
    d.setInterfaceIndex(uint(datagram.ifIndex));
    if (!datagram.address.isMulticast())
        d.setHopLimit(255);
    _socket->writeDatagram(d);
}

int UdpTransport::socketsOnPort(const QByteArray &procNetUdp, quint16 port)
{
    // Lines read "  sl  local_address rem_address ...", addresses as HEXIP:HEXPORT.
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    const QList<QByteArray> lines = procNetUdp.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() > 1 && fields[1].endsWith(suffix))
            ++count;
    }
    return count;
}

bool UdpTransport::receivesUnicast() const
{
#ifdef Q_OS_LINUX
    // Read when asked (once per browse and interface): another responder may start or
    // stop at any time. The file lists this network namespace's sockets only.
    QFile file(QStringLiteral("/proc/net/udp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return socketsOnPort(file.readAll(), kMdnsPort) <= 1;
#else
    // Elsewhere a system responder usually holds the port too.
    return false;
#endif
}

} // namespace lk::mdns
