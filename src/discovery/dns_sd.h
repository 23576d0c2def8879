#pragma once
// The DNS-SD facility of the process: one multicast DNS engine and its socket, shared
// by every broadcast and discovery made from it. Constructing it is cheap and touches
// no network; the socket opens when the first broadcast or discovery is prepared.
//
// Settings read by the default constructor from the environment:
//   LARKSPIRE_INTERFACES     comma-separated interface names to use (loopback allowed
//                            when named); unset: every multicast-capable one but loopback
//   LARKSPIRE_MDNS_HOST_TTL  TTL in seconds of SRV and A records (default 120)
//   LARKSPIRE_MDNS_TTL       TTL in seconds of PTR and TXT records (default 4500)
#include "core/clock.h"
#include "core/completer.h"
#include "discovery/dns_sd_broadcast.h"
#include "discovery/dns_sd_discovery.h"
#include "discovery/dns_sd_service.h"
#include "discovery/mdns/engine.h"
#include "discovery/mdns/transport.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace lk {

class DnsSd : public QObject {
    Q_OBJECT
public:
    struct Options {
        const Clock *clock = nullptr; // SystemClock when null
        QStringList interfaces;       // allow-list; empty: every eligible interface
        mdns::RecordTtls ttls;
        std::optional<quint32> seed;  // random when unset
        // Makes the transport; a UDP socket on port 5353 when empty.
        std::function<std::unique_ptr<mdns::Transport>()> transport;
        // How often to look for a jump of the wall clock against the monotonic one.
        int resumeCheckMs = 3000;

        static Options fromEnvironment();
    };

    explicit DnsSd(QObject *parent = nullptr);
    explicit DnsSd(Options options, QObject *parent = nullptr);
    ~DnsSd() override;

    std::shared_ptr<DnsSdBroadcast> makeBroadcast(const DnsSdService &service);
    std::shared_ptr<DnsSdDiscovery> makeDiscovery(const QString &type);

    bool isOpen() const { return _engine != nullptr; }
    // The services announced (or being probed) right now, as they go out: name as on
    // the wire, type and attributes after the rules.
    QList<DnsSdService> activeBroadcasts() const;
    // Null until the first prepare.
    mdns::Engine *engine() { return _engine.get(); }

    // The IPv4 address of a ".local" host name, asked of the network with our own engine
    // (the question repeated each second); none when nobody answers within `limit`.
    // Opens the facility; throws DnsSdError when it cannot.
    QCoro::Task<std::optional<QHostAddress>> resolveHost(QString host, std::chrono::milliseconds limit);

    // Uses only the named interfaces from now on (empty: every eligible one): the
    // announcement leaves the others with a goodbye and comes to the new ones, browsing
    // follows.
    void setInterfaces(const QStringList &names);
    // Names of the interfaces in use now (none while closed).
    QStringList interfaceNames() const;
    // The interfaces in use on which no multicast from another host has arrived for the
    // last `quietMs`, counted from when the facility opened; none before that long.
    QStringList quietInterfaces(qint64 quietMs) const;

private:
    friend class DnsSdBroadcast;
    friend class DnsSdDiscovery;

    void _open(); // throws DnsSdError
    // The shared first step of a broadcast or a discovery: their type checked, then the
    // facility (which may be gone) opened. Throws DnsSdError.
    static void _openFor(DnsSd *dnsSd, const std::optional<QString> &typeError);
    int _addService(DnsSdBroadcast *broadcast, const mdns::ServiceDefinition &definition);
    void _removeService(int id);
    int _browse(DnsSdDiscovery *discovery, const mdns::Name &type);
    void _stopBrowse(int id);
    void _resolve(int browseId, const mdns::Name &instance);
    bool _hasInterfaces() const;
    // Milliseconds to wait before a new service may start probing (see _removeService).
    qint64 _settleDelay() const;
    void _pump();
    void _checkResume();

    // The machine slept (or its clock was set) when the wall clock moves this much
    // further than the monotonic one.
    static constexpr qint64 kResumeJumpMs = 30'000;

    Options _options;
    std::unique_ptr<mdns::Transport> _transport;
    std::unique_ptr<mdns::Engine> _engine;
    QTimer _timer;
    QTimer _resumeWatch;
    qint64 _clockOffset = 0; // wall minus monotonic at the last check
    qint64 _lastGoodbyeAt = std::numeric_limits<qint64>::min() / 2;
    QHash<int, QPointer<DnsSdBroadcast>> _broadcasts;
    QHash<int, QPointer<DnsSdDiscovery>> _discoveries;
    // Host name key -> the resolveHost() calls waiting for its address.
    QMultiHash<QByteArray, std::shared_ptr<Completer<std::optional<QHostAddress>>>> _hostWaiters;
    qint64 _openedAt = 0;
    QHash<int, qint64> _lastForeignMulticast; // interface index -> monotonic ms
    void _noteMulticast(const QHostAddress &source, int ifIndex, bool multicast);
};

// "_larkspire._tcp" -> _larkspire._tcp.local
mdns::Name serviceTypeName(const QString &type);

} // namespace lk
