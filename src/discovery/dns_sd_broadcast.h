#pragma once
// One announced service instance: made from a service, prepared (which opens the
// facility's socket and checks the service type), started (which probes and announces
// it), and stopped (which sends its goodbye). Single use: a stopped broadcast stays
// stopped.
#include "core/completer.h"
#include "discovery/dns_sd_service.h"
#include <QObject>
#include <QPointer>
#include <memory>
#include <qcorotask.h>

namespace lk {

class DnsSd;

class DnsSdBroadcast : public QObject {
    Q_OBJECT
public:
    ~DnsSdBroadcast() override;

    // The service as given, with the type and attributes after the rules.
    const DnsSdService &service() const { return _service; }
    // The instance label on the wire (differs after a rename on a conflict).
    QString announcedName() const { return _announcedName; }

    QCoro::Task<void> prepare();
    // Completes once the name is probed and the first announcement is out (at once when
    // no interface is up: it is announced when one comes).
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    bool isStopped() const { return _stopped; }

Q_SIGNALS:
    void renamed(const QString &name);

private:
    friend class DnsSd;
    DnsSdBroadcast(DnsSd &dnsSd, DnsSdService service);
    void _registered();
    void _renamed(const QString &name);
    void _withdraw();

    QPointer<DnsSd> _dnsSd;
    DnsSdService _service;
    std::optional<QString> _typeError;
    QString _announcedName;
    bool _prepared = false;
    bool _started = false;
    bool _stopped = false;
    int _id = 0;
    std::shared_ptr<Completer<bool>> _announced;
};

} // namespace lk
