#include "discovery/mdns/cache.h"

namespace lk::mdns {

namespace {
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
constexpr qint64 kGraceMs = 1000;
constexpr int kRefreshSteps = 4;
} // namespace

QByteArray Cache::key(const Record &r, int ifIndex)
{
    return QByteArray::number(ifIndex) + '/' + nameTypeKey(r.name, r.type) + '/' + r.rdataKey();
}

QByteArray Cache::nameTypeKey(const Name &name, quint16 type)
{
    return QByteArray::number(type) + '/' + nameKey(name);
}

void Cache::scheduleRefresh(CacheEntry &e)
{
    // Ask again at 80, 85, 90 and 95 % of the TTL, each plus up to 2 %, so that many
    // queriers holding the same record do not all ask at once.
    if (e.refreshStep >= kRefreshSteps || e.record.ttl == 0) {
        e.refreshAt = kNever;
        return;
    }
    const qint64 ttlMs = qint64(e.record.ttl) * 1000;
    const int permille = 800 + 50 * e.refreshStep + _random(0, 20);
    e.refreshAt = e.receivedAt + ttlMs * permille / 1000;
}

Cache::Result Cache::insert(const Record &record, int ifIndex, qint64 now)
{
    if (record.ttl == 0)
        return Result::rejected;
    Record r = record;
    r.ttl = qMin(r.ttl, kMaxTtl);
    const QByteArray k = key(r, ifIndex);
    auto it = _entries.find(k);
    const bool existed = it != _entries.end();
    if (!existed) {
        if (_entries.size() >= kMaxRecords)
            return Result::rejected;
        it = _entries.insert(k, CacheEntry{});
        _byNameType[nameTypeKey(r.name, r.type)].insert(k);
    }
    CacheEntry &e = *it;
    e.record = r;
    e.ifIndex = ifIndex;
    e.receivedAt = now;
    e.expiresAt = now + qint64(r.ttl) * 1000;
    e.refreshStep = 0;
    e.poofCount = 0;
    e.poofSince = 0;
    scheduleRefresh(e);
    return existed ? Result::refreshed : Result::added;
}

void Cache::goodbye(const Record &record, int ifIndex, qint64 now)
{
    auto it = _entries.find(key(record, ifIndex));
    if (it == _entries.end())
        return;
    it->expiresAt = qMin(it->expiresAt, now + kGraceMs);
    it->refreshAt = kNever;
}

void Cache::flushOthers(const Record &record, int ifIndex, qint64 now)
{
    for (CacheEntry *e : findMutable(record.name, record.type, ifIndex)) {
        if (e->receivedAt < now - kGraceMs && !e->record.sameData(record)) {
            e->expiresAt = qMin(e->expiresAt, now + kGraceMs);
            e->refreshAt = kNever;
        }
    }
}

QList<const CacheEntry *> Cache::find(const Name &name, quint16 type, int ifIndex) const
{
    QList<const CacheEntry *> found;
    const auto keys = _byNameType.constFind(nameTypeKey(name, type));
    if (keys == _byNameType.constEnd())
        return found;
    for (const QByteArray &k : *keys) {
        const auto e = _entries.constFind(k);
        if (e != _entries.constEnd() && (ifIndex < 0 || e->ifIndex == ifIndex))
            found.append(&*e);
    }
    return found;
}

QList<CacheEntry *> Cache::findMutable(const Name &name, quint16 type, int ifIndex)
{
    QList<CacheEntry *> found;
    const auto keys = _byNameType.constFind(nameTypeKey(name, type));
    if (keys == _byNameType.constEnd())
        return found;
    for (const QByteArray &k : *keys) {
        auto e = _entries.find(k);
        if (e != _entries.end() && (ifIndex < 0 || e->ifIndex == ifIndex))
            found.append(&*e);
    }
    return found;
}

void Cache::erase(const QByteArray &k)
{
    auto it = _entries.find(k);
    if (it == _entries.end())
        return;
    const QByteArray nt = nameTypeKey(it->record.name, it->record.type);
    _entries.erase(it);
    auto set = _byNameType.find(nt);
    if (set != _byNameType.end()) {
        set->remove(k);
        if (set->isEmpty())
            _byNameType.erase(set);
    }
}

QList<CacheEntry> Cache::takeExpired(qint64 now)
{
    QList<CacheEntry> expired;
    QList<QByteArray> keys;
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
        if (it->expiresAt <= now || (it->poofCount >= 2 && now >= it->poofSince + 10'000)) {
            expired.append(*it);
            keys.append(it.key());
        }
    }
    for (const auto &k : keys)
        erase(k);
    return expired;
}

QList<CacheEntry *> Cache::dueForRefresh(qint64 now)
{
    QList<CacheEntry *> due;
    for (auto &e : _entries) {
        if (e.refreshAt <= now)
            due.append(&e);
    }
    return due;
}

void Cache::refreshSent(CacheEntry &e)
{
    ++e.refreshStep;
    scheduleRefresh(e);
}

void Cache::removeInterface(int ifIndex)
{
    removeIf([&](const CacheEntry &e) { return e.ifIndex == ifIndex; });
}

void Cache::removeIf(const std::function<bool(const CacheEntry &)> &doomed)
{
    QList<QByteArray> keys;
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
        if (doomed(*it))
            keys.append(it.key());
    }
    for (const auto &k : keys)
        erase(k);
}

qint64 Cache::nextDeadline() const
{
    qint64 next = kNever;
    for (const auto &e : _entries) {
        next = qMin(next, qMin(e.expiresAt, e.refreshAt));
        if (e.poofCount >= 2)
            next = qMin(next, e.poofSince + 10'000);
    }
    return next;
}

QList<const CacheEntry *> Cache::all() const
{
    QList<const CacheEntry *> entries;
    for (const auto &e : _entries)
        entries.append(&e);
    return entries;
}

} // namespace lk::mdns
