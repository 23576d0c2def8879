#include "discovery/mdns/engine.h"
#include "core/logging.h"
#include "discovery/mdns/known_answers.h"
#include "discovery/mdns/wire.h"
#include <limits>


namespace lk::mdns {

namespace {
constexpr qint64 kEchoWindowMs = 2000;
constexpr int kEchoMemory = 64;
constexpr int kMinMtu = 576; // what every IPv4 link carries
} // namespace

Engine::Engine(const Clock &clock, RecordTtls ttls, quint32 seed, Hooks hooks)
    : _clock(clock),
      _rng(seed),
      _hooks(std::move(hooks)),
      _responder(*this, ttls, _hooks.responder),
      _querier(*this, _hooks.querier)
{
}

int Engine::random(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(_rng);
}

void Engine::setInterfaces(const QList<Interface> &interfaces)
{
    const QList<Interface> old = _interfaces;
    auto findIn = [](const QList<Interface> &list, int index) -> const Interface * {
        for (const auto &i : list) {
            if (i.index == index)
                return &i;
        }
        return nullptr;
    };
    // Gone or changed: drop (a changed one first withdraws its old addresses).
    for (const auto &before : old) {
        const Interface *after = findIn(interfaces, before.index);
        if (after && *after == before) {
            for (auto &kept : _interfaces) {
                if (kept.index == before.index)
                    kept.mtu = after->mtu;
            }
            continue;
        }
        _responder.interfaceRemoved(before, after != nullptr);
        _interfaces.removeIf([&](const Interface &i) { return i.index == before.index; });
        _querier.interfaceRemoved(before.index);
    }
    for (const auto &now : interfaces) {
        if (findIn(_interfaces, now.index))
            continue;
        _interfaces.append(now);
        _responder.interfaceAdded(now.index);
        _querier.interfaceAdded(now.index);
    }
}

void Engine::remember(const QByteArray &datagram)
{
    _recentlySent.append({now(), qHash(datagram)});
    while (_recentlySent.size() > kEchoMemory)
        _recentlySent.removeFirst();
}

bool Engine::isEcho(const QByteArray &datagram, const QHostAddress &source) const
{
    if (!isOwnAddress(source))
        return false;
    const size_t hash = qHash(datagram);
    for (const auto &[at, sent] : _recentlySent) {
        if (sent == hash && now() - at <= kEchoWindowMs)
            return true;
    }
    return false;
}

int Engine::datagramLimit(int ifIndex) const
{
    // The interface's MTU less the IPv4 and UDP headers: more than Ethernet's only on a
    // link made for it (jumbo frames), and never over the 9000-byte limit.
    const Interface *iface = interface(ifIndex);
    if (!iface || iface->mtu <= 0)
        return kMaxSendBytes;
    return qBound(kMinMtu - 28, iface->mtu - 28, kMaxPacketBytes - 28);
}

void Engine::sendMulticast(int ifIndex, const Message &message)
{
    for (const QByteArray &datagram : writeMessages(message, datagramLimit(ifIndex))) {
        remember(datagram);
        if (_hooks.send)
            _hooks.send(OutgoingDatagram{datagram, ifIndex, kGroup, kMdnsPort});
    }
}

void Engine::sendUnicast(int ifIndex, const QHostAddress &to, quint16 port, const Message &message)
{
    for (const QByteArray &datagram : writeMessages(message, datagramLimit(ifIndex))) {
        remember(datagram);
        if (_hooks.send)
            _hooks.send(OutgoingDatagram{datagram, ifIndex, to, port});
    }
}

void Engine::logDrop(const QString &why, const QHostAddress &source)
{
    // Anyone can send us garbage; say so now and then, not per packet.
    if (now() - _lastDropLog < 10'000)
        return;
    _lastDropLog = now();
    qCDebug(lcMdns) << "dropped a datagram from" << source.toString() << ":" << why;
}

void Engine::onDatagram(const QByteArray &data, const QHostAddress &source, quint16 sourcePort, int ifIndex,
                        bool multicast)
{
    const QHostAddress from(source.toIPv4Address());
    const Interface *iface = nullptr;
    if (ifIndex > 0) {
        iface = interface(ifIndex);
        if (!iface) {
            // Linux also hands us groups joined by other sockets on other interfaces.
            logDrop(QStringLiteral("interface not enabled"), from);
            return;
        }
        if (!iface->isOnLink(from)) {
            logDrop(QStringLiteral("sender not on the link"), from);
            return;
        }
    } else {
        for (const auto &candidate : _interfaces) {
            if (candidate.isOnLink(from)) {
                iface = &candidate;
                break;
            }
        }
        if (!iface) {
            logDrop(QStringLiteral("sender not on any enabled link"), from);
            return;
        }
    }
    QString error;
    const auto message = parseMessage(data, &error);
    if (!message) {
        logDrop(error, from);
        return;
    }
    Incoming in{iface->index, from, sourcePort, multicast, isEcho(data, from), int(data.size())};
    if (message->isResponse()) {
        if (sourcePort != kMdnsPort)
            return;
        if (!multicast) {
            // A unicast answer is taken only shortly after we asked for one, and only
            // as an answer: it says nothing to the rest of the link about our names.
            if (_querier.expectsUnicast(in.ifIndex))
                _querier.handleResponse(*message, in);
            return;
        }
        _responder.handleResponse(*message, in);
        _querier.handleResponse(*message, in);
        if (!_askedHosts.isEmpty() && !in.ownEcho)
            reportHostAddresses(*message);
    } else {
        // Hashed once here; both halves then look answers up instead of scanning them.
        const KnownAnswers known(message->answers);
        _responder.handleQuery(*message, known, in);
        _querier.handleQuery(*message, known, in);
    }
}

void Engine::askHostAddress(const Name &host)
{
    ++_askedHosts[nameKey(host)];
    Message query;
    query.questions.append(Question{host, rrtype::A, kClassIn, false});
    for (const Interface &iface : _interfaces)
        sendMulticast(iface.index, query);
}

void Engine::stopAskingHostAddress(const Name &host)
{
    const auto it = _askedHosts.find(nameKey(host));
    if (it != _askedHosts.end() && --it.value() <= 0)
        _askedHosts.erase(it);
}

void Engine::reportHostAddresses(const Message &message)
{
    for (const QList<Record> *section : {&message.answers, &message.additionals}) {
        for (const Record &record : *section) {
            if (record.type != rrtype::A || record.ttl == 0 || !_askedHosts.contains(nameKey(record.name)))
                continue;
            if (_hooks.hostAddress)
                _hooks.hostAddress(record.name, record.address());
        }
    }
}

void Engine::onTimer()
{
    _responder.onTimer();
    _querier.onTimer();
}

qint64 Engine::nextDeadline() const
{
    const qint64 next = qMin(_responder.nextDeadline(), _querier.nextDeadline());
    return next == std::numeric_limits<qint64>::max() ? -1 : next;
}

} // namespace lk::mdns
