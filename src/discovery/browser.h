#pragma once
// Watches the local network for other copies of the application: browses
// "_larkspire._tcp", resolves what it finds, and publishes the whole list of peers (in
// the order each was first resolved, this device excluded) every time it changes.
#include "discovery/dns_sd_discovery.h"
#include "core/protocol.h"
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <qcorotask.h>

namespace lk {

class DnsSd;

class Browser : public QObject {
    Q_OBJECT
public:
    Browser(QString ownId, DnsSd &dnsSd, QObject *parent = nullptr);
    ~Browser() override;

    // Restarts from an empty, published list, then browses. Facility errors reach the caller.
    QCoro::Task<void> start();
    // Ends browsing and publishes the empty list. Never fails.
    QCoro::Task<void> stop();
    // stop(), then nothing is ever published again.
    QCoro::Task<void> dispose();
    QList<LkDevice> current() const;

Q_SIGNALS:
    // Each new list, delivered from the event loop in the order published.
    void listPublished(const QList<lk::LkDevice> &devices);

private:
    void _onEvent(const DnsSdEvent &event);
    void _emit();

    QString _ownId;
    DnsSd &_dnsSd;
    QList<LkDevice> _devices; // insertion order; one per id
    bool _closed = false;
    std::shared_ptr<DnsSdDiscovery> _discovery;
    QMetaObject::Connection _subscription;
};

} // namespace lk
