#include "discovery/dns_sd_discovery.h"
#include "discovery/dns_sd.h"
#include "discovery/dns_sd_rules.h"
#include "discovery/mdns/naming.h"

namespace lk {

DnsSdDiscovery::DnsSdDiscovery(DnsSd &dnsSd, QString type) : _dnsSd(&dnsSd), _type(std::move(type))
{
    if (const auto normalized = normalizedServiceType(_type))
        _type = *normalized;
    else
        _typeError = QStringLiteral("Invalid service type: ") + _type;
}

DnsSdDiscovery::~DnsSdDiscovery()
{
    if (!_stopped && _browseId && _dnsSd)
        _dnsSd->_stopBrowse(_browseId);
}

QCoro::Task<void> DnsSdDiscovery::prepare()
{
    DnsSd::_openFor(_dnsSd, _typeError);
    _prepared = true;
    co_return;
}

QCoro::Task<void> DnsSdDiscovery::start()
{
    if (_stopped)
        throw DnsSdError(QStringLiteral("This discovery was stopped"));
    if (!_prepared)
        co_await prepare();
    if (_started)
        co_return;
    _started = true;
    _post(DnsSdEventType::discoveryStarted, std::nullopt);
    _browseId = _dnsSd->_browse(this, serviceTypeName(_type));
}

QCoro::Task<void> DnsSdDiscovery::stop()
{
    _end();
    co_return;
}

void DnsSdDiscovery::_end()
{
    if (_stopped)
        return;
    _stopped = true;
    if (_browseId && _dnsSd)
        _dnsSd->_stopBrowse(_browseId);
    _browseId = 0;
    _post(DnsSdEventType::discoveryStopped, std::nullopt);
}

void DnsSdDiscovery::resolve(const DnsSdService &service)
{
    if (_stopped || !_browseId || !_dnsSd)
        return;
    auto known = _names.constFind(service.name);
    const mdns::Name name = known != _names.constEnd()
                                ? *known
                                : mdns::joinNames({service.name.toUtf8()}, serviceTypeName(_type));
    _resolveRequested.insert(mdns::nameKey(name));
    _dnsSd->_resolve(_browseId, name);
}

DnsSdService DnsSdDiscovery::_toService(const mdns::InstanceInfo &info, bool withHost) const
{
    DnsSdService s;
    s.name = info.displayName;
    s.type = _type;
    s.port = info.port;
    if (info.hasTxt)
        s.attributes = mdns::decodeTxt(info.txt);
    if (withHost && !info.host.isEmpty())
        s.host = info.host;
    return s;
}

void DnsSdDiscovery::_post(DnsSdEventType type, std::optional<DnsSdService> service)
{
    DnsSdEvent e{type, std::move(service)};
    // Delivered from the event loop: a listener may call back into us freely.
    QMetaObject::invokeMethod(
        this,
        [this, e] {
            if (_stopped && e.type != DnsSdEventType::discoveryStopped)
                return;
            Q_EMIT event(e);
        },
        Qt::QueuedConnection);
}

void DnsSdDiscovery::_found(const mdns::InstanceInfo &info)
{
    _names.insert(info.displayName, info.name);
    _post(DnsSdEventType::serviceFound, _toService(info, false));
}

void DnsSdDiscovery::_resolved(const mdns::InstanceInfo &info)
{
    if (_resolveRequested.contains(mdns::nameKey(info.name)))
        _post(DnsSdEventType::serviceResolved, _toService(info, true));
}

void DnsSdDiscovery::_resolveFailed(const mdns::InstanceInfo &info)
{
    _resolveRequested.remove(mdns::nameKey(info.name));
    _post(DnsSdEventType::serviceResolveFailed, _toService(info, false));
}

void DnsSdDiscovery::_lost(const mdns::InstanceInfo &info)
{
    _resolveRequested.remove(mdns::nameKey(info.name));
    _names.remove(info.displayName);
    _post(DnsSdEventType::serviceLost, _toService(info, true));
}

} // namespace lk
