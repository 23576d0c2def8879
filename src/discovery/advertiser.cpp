#include "discovery/advertiser.h"
#include "discovery/dns_sd.h"

namespace lk {

Advertiser::Advertiser(std::shared_ptr<Identity> identity, int port, DnsSd &dnsSd)
    : _identity(std::move(identity)), _port(port), _dnsSd(dnsSd)
{
}

QCoro::Task<void> Advertiser::start()
{
    co_await stop();
    const QString id = _identity->id();
    const QString displayName = _identity->displayName();
    const QString platform = _identity->platform();
    DnsSdService service;
    service.type = kServiceType;
    service.name = displayName.isEmpty() ? kDefaultServiceName : displayName;
    service.port = _port;
    service.attributes = {
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("kind"), QStringLiteral("desktop")},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("version"), QString::number(kProtocolVersion)},
    };
    auto broadcast = _dnsSd.makeBroadcast(service);
    co_await broadcast->prepare();
    co_await broadcast->start();
    _announcement = std::move(broadcast);
}

QCoro::Task<void> Advertiser::stop()
{
    // Cleared before anything is awaited, so overlapping stops stop at most once.
    auto announcement = std::exchange(_announcement, nullptr);
    if (!announcement || announcement->isStopped())
        co_return;
    try {
        co_await announcement->stop();
    } catch (...) {
        // Stopping never fails for the caller.
    }
}

} // namespace lk
