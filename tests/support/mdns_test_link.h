#pragma once
// An in-process link for DNS-SD facilities under test: each facility's transport is an
// endpoint of this link, every multicast reaches every endpoint (the sender included)
// from the event loop, and a test can inject packets as if from another host.
#include "discovery/dns_sd.h"
#include "discovery/mdns/transport.h"
#include <QList>
#include <QPointer>

namespace lk::test {

class MdnsTestLink;

class MdnsTestEndpoint final : public mdns::Transport {
    Q_OBJECT
public:
    MdnsTestEndpoint(MdnsTestLink &link, QHostAddress address);
    QString open() override;
    void close() override { _open = false; }
    QList<mdns::Interface> interfaces() const override;
    void send(const mdns::OutgoingDatagram &datagram) override;
    QHostAddress address() const { return _address; }
    bool isOpen() const { return _open; }
    void deliver(const QByteArray &data, const QHostAddress &from, quint16 port, bool multicast);

private:
    MdnsTestLink &_link;
    QHostAddress _address;
    bool _open = false;
};

class MdnsTestLink : public QObject {
    Q_OBJECT
public:
    struct Sent {
        QHostAddress from;
        QByteArray data;
    };

    // Options for a facility whose transport is a new endpoint with `address` (in 10.0.0.0/24).
    DnsSd::Options options(const QString &address, mdns::RecordTtls ttls = {});
    // Delivers `data` to every endpoint as a multicast from `from`.
    void inject(const QByteArray &data, const QString &from);
    QList<Sent> sent() const { return _sent; }
    void clearSent() { _sent.clear(); }
    // Makes the next endpoints fail to open, as a port nobody may bind would.
    bool failOpen = false;

private:
    friend class MdnsTestEndpoint;
    void _send(MdnsTestEndpoint *from, const mdns::OutgoingDatagram &datagram);

    QList<QPointer<MdnsTestEndpoint>> _endpoints;
    QList<Sent> _sent;
};

} // namespace lk::test
