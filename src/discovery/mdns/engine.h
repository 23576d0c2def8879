#pragma once
// The multicast DNS engine without I/O: datagrams, interface lists and timer ticks go
// in; datagrams to send and discovery events come out, and nextDeadline() says when
// to tick next. The clock and the random source are injected, so tests can run
// several engines on a simulated link in simulated time.
#include "core/clock.h"
#include "discovery/mdns/link.h"
#include "discovery/mdns/querier.h"
#include "discovery/mdns/responder.h"
#include <random>

namespace lk::mdns {

struct OutgoingDatagram {
    QByteArray data;
    int ifIndex = 0;
    QHostAddress address;
    quint16 port = kMdnsPort;
};

class Engine : private Link {
public:
    struct Hooks {
        std::function<void(const OutgoingDatagram &)> send;
        std::function<bool()> receivesUnicast; // unset: always
        Responder::Hooks responder;
        Querier::Hooks querier;
        // An A record heard for a host name asked about with askHostAddress().
        std::function<void(const Name &host, const QHostAddress &address)> hostAddress;
    };
    static inline const QHostAddress kGroup = QHostAddress(QStringLiteral("224.0.0.251"));

    Engine(const Clock &clock, RecordTtls ttls, quint32 seed, Hooks hooks);

    // Replaces the set of enabled interfaces: new ones are probed and browsed, gone ones
    // dropped with their cache, changed ones withdrawn and announced anew.
    void setInterfaces(const QList<Interface> &interfaces);
    const QList<Interface> &interfaces() const override { return _interfaces; }

    // `ifIndex` 0 when the arrival interface is unknown (it is then inferred from the
    // sender's subnet); `multicast` whether it was sent to the group.
    void onDatagram(const QByteArray &data, const QHostAddress &source, quint16 sourcePort, int ifIndex, bool multicast);
    void onTimer();
    // Monotonic milliseconds of the next tick, or -1 when nothing is scheduled.
    qint64 nextDeadline() const;

    // A one-shot question for `host`'s IPv4 address, multicast on every enabled
    // interface. Answers (to it or to anyone else's question) are reported through
    // hooks.hostAddress until stopAskingHostAddress(); the caller repeats and gives up.
    void askHostAddress(const Name &host);
    void stopAskingHostAddress(const Name &host);

    Responder &responder() { return _responder; }
    Querier &querier() { return _querier; }
    qint64 now() const override { return _clock.monotonicMs(); }
    bool receivesUnicast() const override { return !_hooks.receivesUnicast || _hooks.receivesUnicast(); }

private:
    int random(int low, int high) override;
    void sendMulticast(int ifIndex, const Message &message) override;
    void sendUnicast(int ifIndex, const QHostAddress &to, quint16 port, const Message &message) override;
    // The largest datagram to send on the interface.
    int datagramLimit(int ifIndex) const;
    void remember(const QByteArray &datagram);
    bool isEcho(const QByteArray &datagram, const QHostAddress &source) const;
    void logDrop(const QString &why, const QHostAddress &source);
    void reportHostAddresses(const Message &message);

    const Clock &_clock;
    std::mt19937 _rng;
    Hooks _hooks;
    QList<Interface> _interfaces;
    Responder _responder;
    Querier _querier;
    QList<std::pair<qint64, size_t>> _recentlySent;
    qint64 _lastDropLog = -1'000'000;
    QHash<QByteArray, int> _askedHosts; // name key -> callers asking
};

} // namespace lk::mdns
