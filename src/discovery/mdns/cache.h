#pragma once
// The querier's record cache, per interface: what was heard, until when it holds, and
// when to ask again before it runs out. Bounded, because any host on the link can
// send us records; the querier only offers it records it asked about.
#include "discovery/mdns/message.h"
#include <QHash>
#include <QSet>
#include <functional>
#include <limits>

namespace lk::mdns {

struct CacheEntry {
    Record record;
    int ifIndex = 0;
    qint64 receivedAt = 0;
    qint64 expiresAt = 0;
    int refreshStep = 0; // refresh queries sent for this copy (at 80, 85, 90, 95 %)
    qint64 refreshAt = std::numeric_limits<qint64>::max();
    int poofCount = 0;   // queries by others that did not list this record
    qint64 poofSince = 0;

    qint64 remainingSeconds(qint64 now) const { return qMax<qint64>(0, (expiresAt - now) / 1000); }
};

class Cache {
public:
    static constexpr int kMaxRecords = 4096;
    static constexpr quint32 kMaxTtl = 24 * 3600;
    enum class Result { added, refreshed, rejected };
    using Random = std::function<int(int, int)>;

    explicit Cache(Random random) : _random(std::move(random)) {}

    // A record with a TTL above zero; refuses it when the cache is full.
    Result insert(const Record &record, int ifIndex, qint64 now);
    // A TTL of zero: the copy, if held, goes one second from now.
    void goodbye(const Record &record, int ifIndex, qint64 now);
    // The cache-flush bit: other data under the same name and type on this interface,
    // received over a second ago, goes one second from now.
    void flushOthers(const Record &record, int ifIndex, qint64 now);

    // Entries with this name and type (`ifIndex` -1: on any interface).
    QList<const CacheEntry *> find(const Name &name, quint16 type, int ifIndex = -1) const;
    QList<CacheEntry *> findMutable(const Name &name, quint16 type, int ifIndex);
    // Removes and returns every entry whose time is up.
    QList<CacheEntry> takeExpired(qint64 now);
    // Entries whose next refresh query is due; the caller asks, then calls refreshSent.
    QList<CacheEntry *> dueForRefresh(qint64 now);
    void refreshSent(CacheEntry &entry);
    void removeInterface(int ifIndex);
    void removeIf(const std::function<bool(const CacheEntry &)> &doomed);
    qint64 nextDeadline() const;
    int size() const { return int(_entries.size()); }
    QList<const CacheEntry *> all() const;

private:
    static QByteArray key(const Record &record, int ifIndex);
    static QByteArray nameTypeKey(const Name &name, quint16 type);
    void scheduleRefresh(CacheEntry &entry);
    void erase(const QByteArray &key);

    Random _random;
    QHash<QByteArray, CacheEntry> _entries;
    QHash<QByteArray, QSet<QByteArray>> _byNameType;
};

} // namespace lk::mdns
