#pragma once
// The engine's one I/O seam: a place to send datagrams and from which they arrive,
// plus the list of enabled interfaces. The real one is a UDP socket on port 5353;
// tests plug in a simulated link.
#include "discovery/mdns/engine.h"
#include "discovery/mdns/link.h"
#include <QObject>

namespace lk::mdns {

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // An empty text on success, otherwise why it could not open.
    virtual QString open() = 0;
    virtual void close() = 0;
    virtual QList<Interface> interfaces() const = 0;
    virtual void send(const OutgoingDatagram &datagram) = 0;
    // Whether a unicast datagram to our port reaches us (see Link::receivesUnicast).
    virtual bool receivesUnicast() const { return true; }
    // Uses only the named interfaces from now on (empty: every eligible one); a transport
    // that has no choice ignores it.
    virtual void setAllowList(const QStringList &names) { Q_UNUSED(names) }

Q_SIGNALS:
    // `ifIndex` 0 when unknown; `multicast` whether it was addressed to the group.
    void datagramReceived(const QByteArray &data, const QHostAddress &source, quint16 sourcePort, int ifIndex,
                          bool multicast);
    void interfacesChanged();
};

} // namespace lk::mdns
