#pragma once
// The real transport: one IPv4 UDP socket on port 5353, shared with any other
// responder on the machine, member of 224.0.0.251 on every eligible interface, and a
// poll that follows interfaces as they come, go and change address.
#include "discovery/mdns/transport.h"
#include <QNetworkInterface>
#include <QSet>
#include <QTimer>

class QUdpSocket;

namespace lk::mdns {

class UdpTransport final : public Transport {
    Q_OBJECT
public:
    // `allowList`: interface names to use; empty means every up, running,
    // multicast-capable IPv4 interface but loopback (loopback only when named).
    explicit UdpTransport(QStringList allowList, int pollMs = 3000, QObject *parent = nullptr);
    ~UdpTransport() override;

    QString open() override;
    void close() override;
    QList<Interface> interfaces() const override { return _interfaces; }
    void send(const OutgoingDatagram &datagram) override;
    bool receivesUnicast() const override;
    // How many sockets in /proc/net/udp's text are bound to `port`.
    static int socketsOnPort(const QByteArray &procNetUdp, quint16 port);
    void setAllowList(const QStringList &names) override;

    static QList<Interface> eligibleInterfaces(const QList<QNetworkInterface> &all, const QStringList &allowList);

private:
    void _poll();
    void _read();

    QStringList _allowList;
    QUdpSocket *_socket = nullptr;
    QTimer _pollTimer;
    QList<Interface> _interfaces;
    QSet<int> _joined;
};

} // namespace lk::mdns
