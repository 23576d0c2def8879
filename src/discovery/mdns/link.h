#pragma once
// What the responder and the querier need from the engine that drives them: the time,
// randomness, the enabled interfaces, and a way to send. Keeping them behind this seam
// lets tests run several engines on a simulated link with a hand-moved clock.
#include "discovery/mdns/message.h"
#include <QHostAddress>
#include <QList>
#include <QString>

namespace lk::mdns {

struct InterfaceAddress {
    QHostAddress ip;
    int prefixLength = 24;
};

// One enabled IPv4 interface.
struct Interface {
    int index = 0;
    QString name;
    QList<InterfaceAddress> addresses;
    int mtu = 0; // bytes, 0 when unknown; not part of what makes two interfaces equal

    bool isOnLink(const QHostAddress &source) const;
    bool owns(const QHostAddress &address) const;
    bool operator==(const Interface &other) const;
};

// A datagram as it arrived, once parsed.
struct Incoming {
    int ifIndex = 0;
    QHostAddress source;
    quint16 sourcePort = kMdnsPort;
    bool multicast = true;
    bool ownEcho = false; // the bytes are a datagram this engine sent moments ago
    int bytes = 0;        // the datagram's size
};

class Link {
public:
    virtual ~Link() = default;
    virtual qint64 now() const = 0;
    // Uniform in [low, high].
    virtual int random(int low, int high) = 0;
    virtual const QList<Interface> &interfaces() const = 0;
    // Whether a unicast reply to our port 5353 reaches us. The kernel hands a unicast
    // datagram on a shared port to one socket only, so with another responder on this
    // host (a system daemon) a reply may go to it instead.
    virtual bool receivesUnicast() const { return true; }
    const Interface *interface(int index) const;
    // True when `address` is one of this engine's own addresses on any interface.
    bool isOwnAddress(const QHostAddress &address) const;
    virtual void sendMulticast(int ifIndex, const Message &message) = 0;
    virtual void sendUnicast(int ifIndex, const QHostAddress &to, quint16 port, const Message &message) = 0;
};

} // namespace lk::mdns
