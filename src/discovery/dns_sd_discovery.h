#pragma once
// One browse operation for a service type. Its events (the `event` signal) are
// delivered from the event loop, one at a time and in order; found services are
// resolved on request. Single use: a stopped discovery stays stopped.
#include "discovery/dns_sd_service.h"
#include "discovery/mdns/message.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <qcorotask.h>

namespace lk {

class DnsSd;
namespace mdns {
struct InstanceInfo;
}

class DnsSdDiscovery : public QObject {
    Q_OBJECT
public:
    ~DnsSdDiscovery() override;

    QString type() const { return _type; }
    QCoro::Task<void> prepare();
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    bool isStopped() const { return _stopped; }
    // Answers with serviceResolved (with the host) or serviceResolveFailed.
    void resolve(const DnsSdService &service);

Q_SIGNALS:
    void event(const lk::DnsSdEvent &event);

private:
    friend class DnsSd;
    DnsSdDiscovery(DnsSd &dnsSd, QString type);
    DnsSdService _toService(const mdns::InstanceInfo &info, bool withHost) const;
    void _post(DnsSdEventType type, std::optional<DnsSdService> service);
    void _found(const mdns::InstanceInfo &info);
    void _resolved(const mdns::InstanceInfo &info);
    void _resolveFailed(const mdns::InstanceInfo &info);
    void _lost(const mdns::InstanceInfo &info);
    void _end();

    QPointer<DnsSd> _dnsSd;
    QString _type;
    std::optional<QString> _typeError;
    bool _prepared = false;
    bool _started = false;
    bool _stopped = false;
    int _browseId = 0;
    QHash<QString, mdns::Name> _names;     // service name -> instance name
    QSet<QByteArray> _resolveRequested;    // instance name keys
};

} // namespace lk
