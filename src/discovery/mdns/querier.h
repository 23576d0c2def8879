#pragma once
// The asking half of the engine: browses service types with continuous, backing-off
// queries, keeps what it hears in a bounded cache (only records it has reason to
// want), refreshes them before they run out, resolves instances on request, and
// reports instances found, resolved and lost, merged across interfaces.
// Sans-I/O: it only talks to a Link.
#include "discovery/mdns/cache.h"
#include "discovery/mdns/known_answers.h"
#include "discovery/mdns/link.h"
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace lk::mdns {

struct InstanceInfo {
    Name name;           // the full instance name as on the wire
    Name type;
    QString displayName; // the labels before the type, joined with "."
    QString host;        // dotted IPv4, preferring the arrival interface's subnet
    quint16 port = 0;
    QList<QByteArray> txt;
    bool hasTxt = false;
    int ifIndex = 0;

    bool operator==(const InstanceInfo &o) const
    {
        return sameName(name, o.name) && host == o.host && port == o.port && txt == o.txt && hasTxt == o.hasTxt;
    }
};

class Querier {
public:
    static constexpr int kMaxInstances = 256;
    static constexpr int kMaxAddressesPerHost = 8;
    static constexpr int kMaxTxtBytes = 1300;

    struct Hooks {
        std::function<void(int browseId, const InstanceInfo &)> found;
        std::function<void(int browseId, const InstanceInfo &)> resolved;
        std::function<void(int browseId, const InstanceInfo &)> lost;
        std::function<void(int browseId, const InstanceInfo &)> resolveFailed;
    };
    Querier(Link &link, Hooks hooks);

    int browse(const Name &type);
    void stopBrowse(int id);
    // Reports `resolved` (at once when already known) or `resolveFailed`.
    void resolve(int browseId, const Name &instance);

    void handleResponse(const Message &message, const Incoming &in);
    void handleQuery(const Message &message, const KnownAnswers &known, const Incoming &in);
    void interfaceAdded(int ifIndex);
    void interfaceRemoved(int ifIndex);
    void onTimer();
    qint64 nextDeadline() const;
    const Cache &cache() const { return _cache; }
    int instanceCount() const;
    // True within a short while after a query of ours asked for unicast answers there.
    bool expectsUnicast(int ifIndex) const;

private:
    struct Schedule {
        qint64 nextAt = 0;
        qint64 intervalMs = 1000;
        bool first = true;
    };
    struct Instance {
        Instance() = default;
        explicit Instance(Name n) : name(std::move(n)) {}
        Name name;
        bool found = false;
        std::optional<InstanceInfo> resolved;
        QList<QByteArray> lastTxt;
        bool hasTxt = false;
        bool resolving = false;
        int resolveAttempts = 0;
        qint64 resolveNextAt = 0;
    };
    struct Browse {
        int id = 0;
        Name type;
        QHash<int, Schedule> schedules;
        QHash<QByteArray, Instance> instances;
    };

    Browse *findBrowse(int id);
    bool wantsRecord(const Record &r) const;
    InstanceInfo baseInfo(const Browse &b, const Instance &inst) const;
    std::optional<InstanceInfo> resolvedInfo(const Browse &b, const Instance &inst) const;
    void evaluate(Browse &b, const QByteArray &instanceKey, const QSet<QByteArray> &pointed);
    void evaluateAll();
    QList<Record> knownAnswers(const Browse &b, int ifIndex) const;
    void sendBrowseQuery(const Browse &b, int ifIndex, bool unicastResponse);
    void sendResolveQuery(Browse &b, Instance &inst);
    void purgeUnwanted();

    Link &_link;
    Hooks _hooks;
    Cache _cache;
    QList<Browse> _browses;
    int _nextId = 1;
    QHash<int, qint64> _unicastUntil; // by interface: when answers to our QU query stop counting
};

} // namespace lk::mdns
