#include "discovery/mdns/querier.h"
#include <QSet>
#include <algorithm>

namespace lk::mdns {

namespace {
constexpr qint64 kMaxBrowseIntervalMs = 3600 * 1000;
constexpr int kResolveAttempts = 3;
constexpr qint64 kResolveGiveUpMs = 2000;
// How long after a query asking for unicast answers such answers are taken.
constexpr qint64 kUnicastAnswerWindowMs = 2000;

const CacheEntry *newest(const QList<const CacheEntry *> &entries)
{
    const CacheEntry *best = nullptr;
    for (const auto *e : entries) {
        if (!best || e->receivedAt > best->receivedAt)
            best = e;
    }
    return best;
}
} // namespace

Querier::Querier(Link &link, Hooks hooks)
    : _link(link), _hooks(std::move(hooks)), _cache([&link](int low, int high) { return link.random(low, high); })
{
}

Querier::Browse *Querier::findBrowse(int id)
{
    for (auto &b : _browses) {
        if (b.id == id)
            return &b;
    }
    return nullptr;
}

int Querier::instanceCount() const
{
    int count = 0;
    for (const auto &b : _browses)
        count += int(b.instances.size());
    return count;
}

int Querier::browse(const Name &type)
{
    Browse b;
    b.id = _nextId++;
    b.type = type;
    // A browse the user starts asks at once: the random 20-120 ms wait is there to
    // spread hosts that a common event starts together, such as a link coming up
    // (interfaceAdded keeps it).
    for (const auto &iface : _link.interfaces())
        b.schedules.insert(iface.index, Schedule{_link.now(), 1000});
    _browses.append(b);
    // Instances this type already has in the cache (from another browse) count at once.
    for (const auto *e : _cache.find(type, rrtype::PTR)) {
        const QByteArray key = nameKey(e->record.target);
        if (!_browses.last().instances.contains(key))
            _browses.last().instances.insert(key, Instance(e->record.target));
    }
    evaluateAll();
    return b.id;
}

void Querier::stopBrowse(int id)
{
    _browses.removeIf([&](const Browse &b) { return b.id == id; });
    purgeUnwanted();
}

void Querier::purgeUnwanted()
{
    _cache.removeIf([&](const CacheEntry &e) { return e.record.type != rrtype::A && !wantsRecord(e.record); });
    _cache.removeIf([&](const CacheEntry &e) { return e.record.type == rrtype::A && !wantsRecord(e.record); });
}

bool Querier::wantsRecord(const Record &r) const
{
    switch (r.type) {
    case rrtype::PTR:
        return std::any_of(_browses.begin(), _browses.end(), [&](const Browse &b) { return sameName(b.type, r.name); });
    case rrtype::SRV:
    case rrtype::TXT: {
        const QByteArray key = nameKey(r.name);
        return std::any_of(_browses.begin(), _browses.end(), [&](const Browse &b) { return b.instances.contains(key); });
    }
    case rrtype::A:
        for (const auto &b : _browses) {
            for (const auto &inst : b.instances) {
                for (const auto *srv : _cache.find(inst.name, rrtype::SRV)) {
                    if (sameName(srv->record.target, r.name))
                        return true;
                }
            }
        }
        return false;
    default:
        return false;
    }
}

void Querier::handleResponse(const Message &m, const Incoming &in)
{
    const qint64 now = _link.now();
    QList<Record> records = m.answers;
    records.append(m.additionals);
    auto process = [&](const Record &r) {
        if (r.cls != kClassIn || !wantsRecord(r))
            return;
        if (r.type == rrtype::TXT && r.rdata.size() > kMaxTxtBytes)
            return;
        if (r.ttl == 0) {
            _cache.goodbye(r, in.ifIndex, now);
            return;
        }
        if (r.type == rrtype::A) {
            const auto held = _cache.find(r.name, rrtype::A, in.ifIndex);
            const bool known = std::any_of(held.begin(), held.end(), [&](const CacheEntry *e) { return e->record.sameData(r); });
            if (!known && held.size() >= kMaxAddressesPerHost)
                return;
        }
        QList<Browse *> owners;
        if (r.type == rrtype::PTR) {
            // An instance is one or more labels in front of the type, nothing else.
            for (auto &b : _browses) {
                if (sameName(b.type, r.name) && r.target.size() > b.type.size() && nameEndsWith(r.target, b.type))
                    owners.append(&b);
            }
            if (owners.isEmpty())
                return;
            const QByteArray key = nameKey(r.target);
            const bool isNew = std::any_of(owners.begin(), owners.end(), [&](Browse *b) { return !b->instances.contains(key); });
            if (isNew && instanceCount() >= kMaxInstances)
                return;
        }
        if (r.cacheFlush)
            _cache.flushOthers(r, in.ifIndex, now);
        if (_cache.insert(r, in.ifIndex, now) == Cache::Result::rejected)
            return;
        for (Browse *b : owners) {
            const QByteArray key = nameKey(r.target);
            if (!b->instances.contains(key))
                b->instances.insert(key, Instance(r.target));
        }
    };
    // Pointers first, so the SRV and TXT of a new instance (usually in the same packet's
    // additional section) are wanted by the time they are read; addresses last.
    for (const auto &r : records) {
        if (r.type == rrtype::PTR)
            process(r);
    }
    for (const auto &r : records) {
        if (r.type == rrtype::SRV || r.type == rrtype::TXT)
            process(r);
    }
    for (const auto &r : records) {
        if (r.type == rrtype::A)
            process(r);
    }
    evaluateAll();
}

QList<Record> Querier::knownAnswers(const Browse &b, int ifIndex) const
{
    QList<Record> known;
    const qint64 now = _link.now();
    for (const auto *e : _cache.find(b.type, rrtype::PTR, ifIndex)) {
        const qint64 remaining = e->remainingSeconds(now);
        if (remaining * 2 > qint64(e->record.ttl)) {
            Record r = e->record;
            r.ttl = quint32(remaining);
            r.cacheFlush = false;
            known.append(r);
        }
    }
    return known;
}

void Querier::handleQuery(const Message &m, const KnownAnswers &known, const Incoming &in)
{
    if (in.ownEcho)
        return;
    const qint64 now = _link.now();
    // A question repeated within one packet says nothing new; looking at it once keeps
    // the cost of a packet in proportion to its size.
    QSet<QByteArray> seen;
    for (const auto &q : m.questions) {
        QByteArray questionKey = nameKey(q.name);
        questionKey.append(char(q.type >> 8)).append(char(q.type & 0xFF)).append(q.unicastResponse ? 'U' : 'M');
        if (seen.contains(questionKey))
            continue;
        seen.insert(questionKey);
        if (q.type == rrtype::PTR && !q.unicastResponse) {
            // Someone asked our question and knows nothing we do not: count it as ours.
            for (auto &b : _browses) {
                if (!sameName(b.type, q.name))
                    continue;
                auto schedule = b.schedules.find(in.ifIndex);
                if (schedule == b.schedules.end() || schedule->nextAt <= now)
                    continue;
                const KnownAnswers ours(knownAnswers(b, in.ifIndex), Cache::kMaxRecords);
                const bool nothingNew = std::all_of(m.answers.begin(), m.answers.end(), [&](const Record &theirs) {
                    return theirs.type != rrtype::PTR || !sameName(theirs.name, b.type) || ours.lists(theirs);
                });
                if (nothingNew) {
                    schedule->nextAt = now + schedule->intervalMs;
                    schedule->intervalMs = qMin(schedule->intervalMs * 2, kMaxBrowseIntervalMs);
                }
            }
        }
        // Passive observation of failure: queries that do not list a record we hold,
        // with no fresh answer following, mean its owner is gone.
        const QList<quint16> types = q.type == rrtype::ANY
                                         ? QList<quint16>{rrtype::PTR, rrtype::SRV, rrtype::TXT, rrtype::A}
                                         : QList<quint16>{q.type};
        for (quint16 type : types) {
            for (CacheEntry *e : _cache.findMutable(q.name, type, in.ifIndex)) {
                if (known.lists(e->record))
                    continue;
                if (e->poofCount++ == 0)
                    e->poofSince = now;
            }
        }
    }
}

InstanceInfo Querier::baseInfo(const Browse &b, const Instance &inst) const
{
    InstanceInfo info;
    if (inst.resolved)
        info = *inst.resolved;
    info.name = inst.name;
    info.type = b.type;
    QStringList labels;
    for (int i = 0; i < inst.name.size() - b.type.size(); ++i)
        labels.append(QString::fromUtf8(inst.name[i]));
    info.displayName = labels.join(QLatin1Char('.'));
    info.txt = inst.lastTxt;
    info.hasTxt = inst.hasTxt;
    return info;
}

std::optional<InstanceInfo> Querier::resolvedInfo(const Browse &b, const Instance &inst) const
{
    const CacheEntry *srv = newest(_cache.find(inst.name, rrtype::SRV));
    const CacheEntry *txt = newest(_cache.find(inst.name, rrtype::TXT));
    if (!srv || !txt)
        return std::nullopt;
    const auto addresses = _cache.find(srv->record.target, rrtype::A);
    if (addresses.isEmpty())
        return std::nullopt;
    // Prefer an address in the subnet of the interface the service was heard on; among
    // equals take the lowest, so the choice does not flip between packets.
    const Interface *iface = _link.interface(srv->ifIndex);
    auto rank = [&](const CacheEntry *a) {
        if (a->ifIndex != srv->ifIndex)
            return 2;
        return iface && iface->isOnLink(a->record.address()) ? 0 : 1;
    };
    const CacheEntry *best = nullptr;
    for (const auto *a : addresses) {
        if (!best || rank(a) < rank(best) || (rank(a) == rank(best) && a->record.ipv4 < best->record.ipv4))
            best = a;
    }
    InstanceInfo info = baseInfo(b, inst);
    info.host = best->record.address().toString();
    info.port = srv->record.port;
    info.txt = txt->record.txt;
    info.hasTxt = true;
    info.ifIndex = srv->ifIndex;
    return info;
}

void Querier::evaluate(Browse &b, const QByteArray &key, const QSet<QByteArray> &pointed)
{
    auto it = b.instances.find(key);
    if (it == b.instances.end())
        return;
    if (!pointed.contains(key)) {
        const Instance gone = *it;
        b.instances.erase(it);
        if (gone.found && _hooks.lost)
            _hooks.lost(b.id, baseInfo(b, gone));
        return;
    }
    Instance &inst = *it;
    if (const CacheEntry *txt = newest(_cache.find(inst.name, rrtype::TXT))) {
        inst.lastTxt = txt->record.txt;
        inst.hasTxt = true;
    }
    if (!inst.found) {
        inst.found = true;
        if (_hooks.found)
            _hooks.found(b.id, baseInfo(b, inst));
    }
    const auto info = resolvedInfo(b, inst);
    if (info && (!inst.resolved || !(*inst.resolved == *info))) {
        inst.resolved = info;
        inst.resolving = false;
        if (_hooks.resolved)
            _hooks.resolved(b.id, *info);
    }
}

void Querier::evaluateAll()
{
    for (int i = 0; i < _browses.size(); ++i) {
        // The instances the cache still points at, gathered once: a link may hold
        // hundreds, and this runs for every packet.
        QSet<QByteArray> pointed;
        for (const auto *e : _cache.find(_browses[i].type, rrtype::PTR))
            pointed.insert(nameKey(e->record.target));
        const auto keys = _browses[i].instances.keys();
        for (const auto &key : keys)
            evaluate(_browses[i], key, pointed);
    }
}

void Querier::resolve(int browseId, const Name &instance)
{
    Browse *b = findBrowse(browseId);
    if (!b)
        return;
    auto it = b->instances.find(nameKey(instance));
    if (it == b->instances.end()) {
        InstanceInfo info;
        info.name = instance;
        info.type = b->type;
        if (_hooks.resolveFailed)
            _hooks.resolveFailed(browseId, info);
        return;
    }
    if (it->resolved && resolvedInfo(*b, *it)) {
        if (_hooks.resolved)
            _hooks.resolved(browseId, *it->resolved);
        return;
    }
    it->resolving = true;
    it->resolveAttempts = 0;
    it->resolveNextAt = _link.now();
}

bool Querier::expectsUnicast(int ifIndex) const
{
    return _link.now() <= _unicastUntil.value(ifIndex, -1);
}

void Querier::sendBrowseQuery(const Browse &b, int ifIndex, bool unicastResponse)
{
    Message m;
    m.questions.append(Question{b.type, rrtype::PTR, kClassIn, unicastResponse});
    if (unicastResponse)
        _unicastUntil.insert(ifIndex, _link.now() + kUnicastAnswerWindowMs);
    m.answers = knownAnswers(b, ifIndex);
    _link.sendMulticast(ifIndex, m);
}

void Querier::sendResolveQuery(Browse &b, Instance &inst)
{
    Message m;
    const CacheEntry *srv = newest(_cache.find(inst.name, rrtype::SRV));
    if (!srv || _cache.find(inst.name, rrtype::TXT).isEmpty()) {
        m.questions.append(Question{inst.name, rrtype::SRV, kClassIn, false});
        m.questions.append(Question{inst.name, rrtype::TXT, kClassIn, false});
    }
    if (srv && _cache.find(srv->record.target, rrtype::A).isEmpty())
        m.questions.append(Question{srv->record.target, rrtype::A, kClassIn, false});
    Q_UNUSED(b);
    if (m.questions.isEmpty())
        return;
    for (const auto &iface : _link.interfaces())
        _link.sendMulticast(iface.index, m);
}

void Querier::interfaceAdded(int ifIndex)
{
    for (auto &b : _browses)
        b.schedules.insert(ifIndex, Schedule{_link.now() + _link.random(20, 120), 1000});
}

void Querier::interfaceRemoved(int ifIndex)
{
    for (auto &b : _browses)
        b.schedules.remove(ifIndex);
    _unicastUntil.remove(ifIndex);
    _cache.removeInterface(ifIndex);
    evaluateAll();
}

void Querier::onTimer()
{
    const qint64 now = _link.now();
    const QList<CacheEntry> expired = _cache.takeExpired(now);
    for (const auto &e : expired) {
        // An instance whose SRV ran out (its owner stopped answering) is gone, even
        // while its long-lived pointer would still hold.
        if (e.record.type == rrtype::SRV && _cache.find(e.record.name, rrtype::SRV).isEmpty()) {
            const Name instance = e.record.name;
            _cache.removeIf([&](const CacheEntry &p) { return p.record.type == rrtype::PTR && sameName(p.record.target, instance); });
        }
    }
    if (!expired.isEmpty())
        evaluateAll();

    for (auto &b : _browses) {
        for (auto s = b.schedules.begin(); s != b.schedules.end(); ++s) {
            if (now < s->nextAt)
                continue;
            // The first query asks for unicast answers, which responders may send at
            // once instead of after the delay a multicast answer to a shared question
            // waits; later ones are multicast so every cache on the link hears them.
            sendBrowseQuery(b, s.key(), s->first && _link.receivesUnicast());
            s->first = false;
            s->nextAt = now + s->intervalMs;
            s->intervalMs = qMin(s->intervalMs * 2, kMaxBrowseIntervalMs);
        }
    }

    QHash<int, QList<Question>> refresh;
    for (CacheEntry *e : _cache.dueForRefresh(now)) {
        QList<Question> &questions = refresh[e->ifIndex];
        const bool asked = std::any_of(questions.begin(), questions.end(), [&](const Question &q) {
            return q.type == e->record.type && sameName(q.name, e->record.name);
        });
        if (!asked)
            questions.append(Question{e->record.name, e->record.type, kClassIn, false});
        _cache.refreshSent(*e);
    }
    for (auto it = refresh.cbegin(); it != refresh.cend(); ++it) {
        if (!_link.interface(it.key()))
            continue;
        Message m;
        m.questions = it.value();
        _link.sendMulticast(it.key(), m);
    }

    for (auto &b : _browses) {
        const auto keys = b.instances.keys();
        for (const auto &key : keys) {
            auto it = b.instances.find(key);
            if (it == b.instances.end() || !it->resolving || now < it->resolveNextAt)
                continue;
            if (it->resolveAttempts < kResolveAttempts) {
                sendResolveQuery(b, *it);
                ++it->resolveAttempts;
                // Ask at once, after one second and after two more.
                it->resolveNextAt = now + (it->resolveAttempts == 1 ? 1000 : kResolveGiveUpMs);
            } else {
                it->resolving = false;
                if (_hooks.resolveFailed)
                    _hooks.resolveFailed(b.id, baseInfo(b, *it));
            }
        }
    }
}

qint64 Querier::nextDeadline() const
{
    qint64 next = _cache.nextDeadline();
    for (const auto &b : _browses) {
        for (const auto &s : b.schedules)
            next = qMin(next, s.nextAt);
        for (const auto &inst : b.instances) {
            if (inst.resolving)
                next = qMin(next, inst.resolveNextAt);
        }
    }
    return next;
}

} // namespace lk::mdns
