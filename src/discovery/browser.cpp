#include "discovery/browser.h"
#include "discovery/advertiser.h"
#include "discovery/dns_sd.h"

namespace lk {

Browser::Browser(QString ownId, DnsSd &dnsSd, QObject *parent)
    : QObject(parent), _ownId(std::move(ownId)), _dnsSd(dnsSd)
{
}

Browser::~Browser()
{
    disconnect(_subscription);
    if (_discovery && !_discovery->isStopped())
        _discovery->stop(); // completes at once; nothing to await
}

QList<LkDevice> Browser::current() const
{
    return _devices;
}

QCoro::Task<void> Browser::start()
{
    co_await stop();
    auto discovery = _dnsSd.makeDiscovery(Advertiser::kServiceType);
    co_await discovery->prepare();
    _discovery = discovery;
    _subscription = connect(discovery.get(), &DnsSdDiscovery::event, this, &Browser::_onEvent);
    co_await discovery->start();
}

QCoro::Task<void> Browser::stop()
{
    disconnect(_subscription);
    _subscription = {};
    auto discovery = std::exchange(_discovery, nullptr);
    if (discovery && !discovery->isStopped()) {
        try {
            co_await discovery->stop();
        } catch (...) {
            // Stopping never fails for the caller.
        }
    }
    _devices.clear();
    _emit();
}

QCoro::Task<void> Browser::dispose()
{
    co_await stop();
    _closed = true;
}

void Browser::_onEvent(const DnsSdEvent &event)
{
    if (!event.service)
        return;
    const DnsSdService &service = *event.service;
    switch (event.type) {
    case DnsSdEventType::serviceFound:
        if (_discovery)
            _discovery->resolve(service);
        return;
    case DnsSdEventType::serviceResolved: {
        const auto id = service.attribute(QStringLiteral("id"));
        if (!id || *id == _ownId)
            return;
        if (!service.host || service.host->isEmpty())
            return;
        LkDevice device;
        device.id = *id;
        device.displayName = service.attribute(QStringLiteral("displayName")).value_or(service.name);
        device.kind = deviceKindFromText(service.attribute(QStringLiteral("kind")).value_or(QString()));
        device.address = *service.host;
        device.port = service.port;
        device.platform = service.attribute(QStringLiteral("platform"));
        bool ok = false;
        const int version = service.attribute(QStringLiteral("version")).value_or(QStringLiteral("1")).toInt(&ok);
        // A version that is not a decimal integer counts as the first protocol.
        device.protocolVersion = ok ? version : kProtocolVersion;
        const auto at = std::find_if(_devices.begin(), _devices.end(), [&](const LkDevice &d) { return d.id == *id; });
        if (at != _devices.end())
            *at = device;
        else
            _devices.append(device);
        _emit();
        return;
    }
    case DnsSdEventType::serviceLost: {
        const auto id = service.attribute(QStringLiteral("id"));
        if (!id)
            return;
        if (_devices.removeIf([&](const LkDevice &d) { return d.id == *id; }) > 0)
            _emit();
        return;
    }
    default:
        return;
    }
}

void Browser::_emit()
{
    if (_closed)
        return;
    const QList<LkDevice> list = _devices;
    QMetaObject::invokeMethod(this, [this, list] { Q_EMIT listPublished(list); }, Qt::QueuedConnection);
}

} // namespace lk
