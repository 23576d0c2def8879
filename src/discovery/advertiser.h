#pragma once
// Announces this device on the local network so that peers find its receive server:
// one DNS-SD instance of "_larkspire._tcp" named after the device, with the id, name,
// kind, platform and protocol version as TXT attributes.
#include "core/identity.h"
#include "discovery/dns_sd_broadcast.h"
#include <memory>
#include <qcorotask.h>

namespace lk {

class DnsSd;

class Advertiser {
public:
    static inline const QString kServiceType = QStringLiteral("_larkspire._tcp");
    static inline const QString kDefaultServiceName = QStringLiteral("Larkspire Duzi");

    Advertiser(std::shared_ptr<Identity> identity, int port, DnsSd &dnsSd);

    // Withdraws any earlier announcement, then registers a fresh one from the
    // identity's current values; completes once it is announced.
    QCoro::Task<void> start();
    // Never fails.
    QCoro::Task<void> stop();

    // The running announcement, or null while stopped.
    const DnsSdBroadcast *runningAnnouncement() const { return _announcement.get(); }

private:
    std::shared_ptr<Identity> _identity;
    int _port;
    DnsSd &_dnsSd;
    std::shared_ptr<DnsSdBroadcast> _announcement;
};

} // namespace lk
