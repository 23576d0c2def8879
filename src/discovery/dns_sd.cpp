#include "discovery/dns_sd.h"
#include "discovery/mdns/naming.h"
#include "discovery/mdns/udp_transport.h"
#include <QRandomGenerator>
#include <algorithm>

namespace lk {

mdns::Name serviceTypeName(const QString &type)
{
    mdns::Name name = mdns::nameFromDotted(type);
    name.append("local");
    return name;
}

DnsSd::Options DnsSd::Options::fromEnvironment()
{
    Options options;
    const QString interfaces = qEnvironmentVariable("LARKSPIRE_INTERFACES");
    for (const QString &name : interfaces.split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.interfaces.append(name.trimmed());
    bool ok = false;
    const int hostTtl = qEnvironmentVariableIntValue("LARKSPIRE_MDNS_HOST_TTL", &ok);
    if (ok && hostTtl > 0)
        options.ttls.host = quint32(hostTtl);
    const int ttl = qEnvironmentVariableIntValue("LARKSPIRE_MDNS_TTL", &ok);
    if (ok && ttl > 0)
        options.ttls.other = quint32(ttl);
    return options;
}

DnsSd::DnsSd(QObject *parent) : DnsSd(Options::fromEnvironment(), parent) {}

DnsSd::DnsSd(Options options, QObject *parent) : QObject(parent), _options(std::move(options))
{
    if (!_options.clock)
        _options.clock = &SystemClock::instance();
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_engine) {
            _engine->onTimer();
            _pump();
        }
    });
    connect(&_resumeWatch, &QTimer::timeout, this, &DnsSd::_checkResume);
}

DnsSd::~DnsSd()
{
    // Goodbyes go out while the socket is still open.
    for (const auto &broadcast : QHash<int, QPointer<DnsSdBroadcast>>(_broadcasts)) {
        if (broadcast)
            broadcast->_withdraw();
    }
    for (const auto &discovery : QHash<int, QPointer<DnsSdDiscovery>>(_discoveries)) {
        if (discovery)
            discovery->_end();
    }
    if (_transport)
        _transport->close();
}

std::shared_ptr<DnsSdBroadcast> DnsSd::makeBroadcast(const DnsSdService &service)
{
    return std::shared_ptr<DnsSdBroadcast>(new DnsSdBroadcast(*this, service));
}

std::shared_ptr<DnsSdDiscovery> DnsSd::makeDiscovery(const QString &type)
{
    return std::shared_ptr<DnsSdDiscovery>(new DnsSdDiscovery(*this, type));
}

QList<DnsSdService> DnsSd::activeBroadcasts() const
{
    QList<DnsSdService> services;
    for (const auto &broadcast : _broadcasts) {
        if (!broadcast)
            continue;
        DnsSdService s = broadcast->service();
        s.name = broadcast->announcedName();
        services.append(s);
    }
    return services;
}

void DnsSd::_openFor(DnsSd *dnsSd, const std::optional<QString> &typeError)
{
    if (typeError)
        throw DnsSdError(*typeError);
    if (!dnsSd)
        throw DnsSdError(QStringLiteral("The DNS-SD facility is gone"));
    dnsSd->_open();
}

void DnsSd::_open()
{
    if (_engine)
        return;
    std::unique_ptr<mdns::Transport> transport =
        _options.transport ? _options.transport() : std::make_unique<mdns::UdpTransport>(_options.interfaces);
    const QString error = transport->open();
    if (!error.isEmpty())
        throw DnsSdError(QStringLiteral("Could not open multicast DNS on UDP port 5353: ") + error);
    _transport = std::move(transport);

    mdns::Engine::Hooks hooks;
    hooks.send = [this](const mdns::OutgoingDatagram &d) { _transport->send(d); };
    hooks.receivesUnicast = [this] { return _transport->receivesUnicast(); };
    hooks.responder.registered = [this](int id) {
        if (auto b = _broadcasts.value(id))
            b->_registered();
    };
    hooks.responder.renamed = [this](int id, const QByteArray &label) {
        if (auto b = _broadcasts.value(id))
            b->_renamed(mdns::labelText(label));
    };
    hooks.querier.found = [this](int id, const mdns::InstanceInfo &info) {
        if (auto d = _discoveries.value(id))
            d->_found(info);
    };
    hooks.querier.resolved = [this](int id, const mdns::InstanceInfo &info) {
        if (auto d = _discoveries.value(id))
            d->_resolved(info);
    };
    hooks.querier.resolveFailed = [this](int id, const mdns::InstanceInfo &info) {
        if (auto d = _discoveries.value(id))
            d->_resolveFailed(info);
    };
    hooks.querier.lost = [this](int id, const mdns::InstanceInfo &info) {
        if (auto d = _discoveries.value(id))
            d->_lost(info);
    };
    hooks.hostAddress = [this](const mdns::Name &host, const QHostAddress &address) {
        for (const auto &waiter : _hostWaiters.values(mdns::nameKey(host)))
            waiter->complete(address);
    };
    const quint32 seed = _options.seed ? *_options.seed : QRandomGenerator::global()->generate();
    _engine = std::make_unique<mdns::Engine>(*_options.clock, _options.ttls, seed, hooks);
    _engine->setInterfaces(_transport->interfaces());
    _clockOffset = _options.clock->nowMs() - _options.clock->monotonicMs();
    _openedAt = _options.clock->monotonicMs();
    _resumeWatch.start(_options.resumeCheckMs);
    connect(_transport.get(), &mdns::Transport::datagramReceived, this,
            [this](const QByteArray &data, const QHostAddress &source, quint16 port, int ifIndex, bool multicast) {
                _noteMulticast(source, ifIndex, multicast);
                _engine->onDatagram(data, source, port, ifIndex, multicast);
                _pump();
            });
    connect(_transport.get(), &mdns::Transport::interfacesChanged, this, [this] {
        _engine->setInterfaces(_transport->interfaces());
        if (_engine->interfaces().isEmpty()) {
            // Nothing left to probe on: a start still waiting completes, and the
            // service is announced when an interface comes back.
            for (const auto &broadcast : QHash<int, QPointer<DnsSdBroadcast>>(_broadcasts)) {
                if (broadcast)
                    broadcast->_registered();
            }
        }
        _pump();
    });
    _pump();
}

int DnsSd::_addService(DnsSdBroadcast *broadcast, const mdns::ServiceDefinition &definition)
{
    const int id = _engine->responder().addService(definition);
    _broadcasts.insert(id, broadcast);
    _pump();
    return id;
}

void DnsSd::_removeService(int id)
{
    _broadcasts.remove(id);
    if (_engine) {
        if (_engine->responder().isAnnounced(id))
            _lastGoodbyeAt = _options.clock->monotonicMs();
        _engine->responder().removeService(id);
        _pump();
    }
}

int DnsSd::_browse(DnsSdDiscovery *discovery, const mdns::Name &type)
{
    const int id = _engine->querier().browse(type);
    _discoveries.insert(id, discovery);
    _pump();
    return id;
}

void DnsSd::_stopBrowse(int id)
{
    _discoveries.remove(id);
    if (_engine) {
        _engine->querier().stopBrowse(id);
        _pump();
    }
}

void DnsSd::_resolve(int browseId, const mdns::Name &instance)
{
    if (!_engine)
        return;
    _engine->querier().resolve(browseId, instance);
    _pump();
}

QCoro::Task<std::optional<QHostAddress>> DnsSd::resolveHost(QString host, std::chrono::milliseconds limit)
{
    _open();
    const mdns::Name name = mdns::nameFromDotted(host);
    const QByteArray key = mdns::nameKey(name);
    auto answer = Completer<std::optional<QHostAddress>>::create();
    _hostWaiters.insert(key, answer);
    QPointer<DnsSd> self(this);
    int asked = 0;
    const auto ask = [self, name, &asked] {
        if (!self || !self->_engine)
            return;
        self->_engine->askHostAddress(name);
        ++asked;
        self->_pump();
    };
    // A lost question or answer costs a second, not the whole wait.
    QTimer again;
    again.setInterval(1000);
    QObject::connect(&again, &QTimer::timeout, ask);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [answer] { answer->complete(std::nullopt); });
    QObject::connect(this, &QObject::destroyed, &deadline, [answer] { answer->complete(std::nullopt); });
    ask();
    again.start();
    deadline.start(limit);
    const std::optional<QHostAddress> address = co_await answer->wait();
    if (self) {
        self->_hostWaiters.remove(key, answer);
        for (int i = 0; i < asked && self->_engine; ++i)
            self->_engine->stopAskingHostAddress(name);
    }
    co_return address;
}

void DnsSd::setInterfaces(const QStringList &names)
{
    _options.interfaces = names;
    if (_transport)
        _transport->setAllowList(names);
}

QStringList DnsSd::interfaceNames() const
{
    QStringList names;
    if (_engine) {
        for (const mdns::Interface &iface : _engine->interfaces())
            names.append(iface.name);
    }
    return names;
}

void DnsSd::_noteMulticast(const QHostAddress &source, int ifIndex, bool multicast)
{
    if (!multicast || !_engine)
        return;
    const QHostAddress from(source.toIPv4Address());
    for (const mdns::Interface &iface : _engine->interfaces()) {
        if (iface.owns(from))
            return; // our own, looped back
    }
    for (const mdns::Interface &iface : _engine->interfaces()) {
        if (ifIndex > 0 ? iface.index == ifIndex : iface.isOnLink(from)) {
            _lastForeignMulticast.insert(iface.index, _options.clock->monotonicMs());
            return;
        }
    }
}

QStringList DnsSd::quietInterfaces(qint64 quietMs) const
{
    QStringList names;
    if (!_engine)
        return names;
    const qint64 now = _options.clock->monotonicMs();
    if (now - _openedAt < quietMs)
        return names;
    for (const mdns::Interface &iface : _engine->interfaces()) {
        const auto last = _lastForeignMulticast.constFind(iface.index);
        if (last == _lastForeignMulticast.constEnd() || now - *last >= quietMs)
            names.append(iface.name);
    }
    return names;
}

qint64 DnsSd::_settleDelay() const
{
    // Peers drop what a goodbye withdrew one second after it. A service announced again
    // under another name (a rename) must reach them after that, or the late removal of
    // the old instance would take the device away again; probing alone lasts 750 ms.
    constexpr qint64 kSettleMs = 500;
    return qMax<qint64>(0, _lastGoodbyeAt + kSettleMs - _options.clock->monotonicMs());
}

bool DnsSd::_hasInterfaces() const
{
    return _engine && !_engine->interfaces().isEmpty();
}

void DnsSd::_checkResume()
{
    const qint64 offset = _options.clock->nowMs() - _options.clock->monotonicMs();
    const qint64 jump = offset - std::exchange(_clockOffset, offset);
    if (!_engine || qAbs(jump) <= kResumeJumpMs)
        return;
    // The monotonic clock stood still while the machine slept: the network may have
    // changed and peers may have come and gone unseen. Go through the interfaces as if
    // they had just come back: probe and announce again, browse afresh.
    const QList<mdns::Interface> interfaces = _engine->interfaces();
    _engine->setInterfaces({});
    _engine->setInterfaces(interfaces);
    _pump();
}

void DnsSd::_pump()
{
    if (!_engine)
        return;
    const qint64 next = _engine->nextDeadline();
    if (next < 0) {
        _timer.stop();
        return;
    }
    const qint64 delay = std::clamp<qint64>(next - _options.clock->monotonicMs(), 0, 24 * 3600 * 1000);
    _timer.start(int(delay));
}

} // namespace lk
