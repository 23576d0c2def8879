#include "discovery/mdns/known_answers.h"

namespace lk::mdns {

KnownAnswers::KnownAnswers(const QList<Record> &records, int maxEntries)
{
    add(records, maxEntries);
}

QByteArray KnownAnswers::identity(const Record &record)
{
    QByteArray id;
    id.reserve(4 + encodedNameLength(record.name) + record.rdata.size());
    id.append(char(record.type >> 8)).append(char(record.type & 0xFF));
    id.append(char(record.cls >> 8)).append(char(record.cls & 0xFF));
    // Length-prefixed labels, so the name cannot run into the data.
    id.append(nameKey(record.name));
    id.append(record.rdataKey());
    return id;
}

int KnownAnswers::add(const QList<Record> &records, int maxEntries)
{
    int dropped = 0;
    for (const Record &r : records) {
        const QByteArray id = identity(r);
        auto it = _ttls.find(id);
        if (it != _ttls.end()) {
            *it = qMax(*it, r.ttl);
        } else if (_ttls.size() < maxEntries) {
            _ttls.insert(id, r.ttl);
        } else {
            ++dropped;
        }
    }
    return dropped;
}

int KnownAnswers::merge(const KnownAnswers &other, int maxEntries)
{
    int dropped = 0;
    for (auto in = other._ttls.constBegin(); in != other._ttls.constEnd(); ++in) {
        auto it = _ttls.find(in.key());
        if (it != _ttls.end()) {
            *it = qMax(*it, in.value());
        } else if (_ttls.size() < maxEntries) {
            _ttls.insert(in.key(), in.value());
        } else {
            ++dropped;
        }
    }
    return dropped;
}

bool KnownAnswers::lists(const QByteArray &identity, quint32 minTtl) const
{
    const auto it = _ttls.constFind(identity);
    return it != _ttls.constEnd() && *it >= minTtl;
}

} // namespace lk::mdns
