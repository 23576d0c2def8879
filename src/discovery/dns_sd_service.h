#pragma once
// The values the DNS-SD facility hands around: a service (as announced or as found),
// the events of a discovery, and the facility's own failure.
#include "core/errors.h"
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>
#include <utility>

namespace lk {

struct DnsSdService {
    QString name;
    QString type; // e.g. "_larkspire._tcp"
    int port = 0;
    // TXT attributes as text pairs, in order.
    QList<std::pair<QString, QString>> attributes;
    // Set once resolved: a dotted IPv4 address.
    std::optional<QString> host;

    std::optional<QString> attribute(const QString &key) const
    {
        for (const auto &[k, v] : attributes) {
            if (k == key)
                return v;
        }
        return std::nullopt;
    }
};

enum class DnsSdEventType {
    discoveryStarted,
    serviceFound,
    serviceResolved,
    serviceResolveFailed,
    serviceLost,
    discoveryStopped,
    unknown,
};

struct DnsSdEvent {
    DnsSdEventType type = DnsSdEventType::unknown;
    std::optional<DnsSdService> service;
};

// The facility could not do what was asked (socket, invalid service type, misuse).
class DnsSdError : public Error {
public:
    using Error::Error;
};

} // namespace lk

Q_DECLARE_METATYPE(lk::DnsSdEvent)
