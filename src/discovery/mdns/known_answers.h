#pragma once
// The known answers a query lists, hashed once when they arrive. Checking whether the
// asker already holds one of our records is then one lookup, not a scan of every known
// answer with a copy per comparison, so a query full of known answers costs time in
// proportion to its size. Bounded: what does not fit is left out, which only costs an
// answer the asker did not need, never one it did.
#include "discovery/mdns/message.h"
#include <QHash>

namespace lk::mdns {

class KnownAnswers {
public:
    KnownAnswers() = default;
    explicit KnownAnswers(const QList<Record> &records, int maxEntries = kMaxEntries);

    // Adds records until `maxEntries` distinct ones are held; returns how many were left out.
    int add(const QList<Record> &records, int maxEntries = kMaxEntries);
    // Adds another set's entries (already hashed) under the same bound.
    int merge(const KnownAnswers &other, int maxEntries = kMaxEntries);
    // The asker lists the record whose identity() this is, with a TTL of at least `minTtl`.
    bool lists(const QByteArray &identity, quint32 minTtl = 0) const;
    bool lists(const Record &record, quint32 minTtl = 0) const { return lists(identity(record), minTtl); }
    int size() const { return int(_ttls.size()); }
    bool isEmpty() const { return _ttls.isEmpty(); }

    // Name (case-folded), type, class and data: equal for records that are the same data.
    static QByteArray identity(const Record &record);

    // Far above what one honest packet can carry (the parser keeps at most 256 records).
    static constexpr int kMaxEntries = 512;

private:
    QHash<QByteArray, quint32> _ttls; // identity -> the largest TTL listed for it
};

} // namespace lk::mdns
