#include "discovery/mdns/responder.h"
#include "discovery/mdns/naming.h"
#include "discovery/mdns/wire.h"
#include <algorithm>
#include <limits>

namespace lk::mdns {

namespace {

constexpr int kProbeCount = 3;
constexpr int kProbeIntervalMs = 250;
constexpr int kAnnouncements = 2;
constexpr int kAnnounceIntervalMs = 1000;
constexpr int kMaxAddressesPerHost = 8;
constexpr int kMaxPendingQueries = 64;
// What one querier may pile up in one window of a truncated query. An honest querier
// lists what it holds for a few questions: a browser lists one pointer per instance it
// knows (ours keeps at most 256), a few hundred known answers in a handful of packets.
// Beyond these the rest is dropped; a missing known answer only costs an answer the
// querier did not need, never one it did.
constexpr int kMaxMergedQuestions = 128;
constexpr int kMaxMergedKnownAnswers = 512;
constexpr qint64 kMaxMergedBytes = 64 * 1024;
// A record goes to the group, and to any one querier by unicast, at most once a second.
constexpr qint64 kRecordIntervalMs = 1000;
// Queriers remembered for that limit; their entries are forgotten after a second.
constexpr int kMaxUnicastLog = 1024;
constexpr int kLegacyTtl = 10;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

const Name kServicesName = {"_services", "_dns-sd", "_udp", "local"};

bool matches(const Question &q, const Record &r)
{
    return (q.type == rrtype::ANY || q.type == r.type) && (q.cls == kClassIn || q.cls == kClassAny)
           && sameName(q.name, r.name);
}

QByteArray multicastKey(int ifIndex, const Record &r)
{
    return QByteArray::number(ifIndex) + '/' + QByteArray::number(r.type) + '/' + nameKey(r.name) + '/' + r.rdataKey();
}

QByteArray questionKey(const Question &q)
{
    QByteArray key = nameKey(q.name);
    key.append(char(q.type >> 8)).append(char(q.type & 0xFF));
    key.append(char(q.cls >> 8)).append(char(q.cls & 0xFF));
    key.append(q.unicastResponse ? 'U' : 'M');
    return key;
}

QList<Record> withTtl(QList<Record> records, quint32 ttl)
{
    for (auto &r : records)
        r.ttl = ttl;
    return records;
}

// Probe tie-break: compare the sets sorted by class, type and raw data; the first
// difference decides, and a set that runs out first is the smaller.
int compareSets(QList<Record> ours, QList<Record> theirs)
{
    auto less = [](const Record &a, const Record &b) {
        if (a.cls != b.cls)
            return a.cls < b.cls;
        if (a.type != b.type)
            return a.type < b.type;
        return a.rdata < b.rdata;
    };
    std::sort(ours.begin(), ours.end(), less);
    std::sort(theirs.begin(), theirs.end(), less);
    for (int i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (less(ours[i], theirs[i]))
            return -1;
        if (less(theirs[i], ours[i]))
            return 1;
    }
    return ours.size() == theirs.size() ? 0 : (ours.size() < theirs.size() ? -1 : 1);
}

} // namespace

Responder::Responder(Link &link, RecordTtls ttls, Hooks hooks) : _link(link), _ttls(ttls), _hooks(std::move(hooks))
{
    newHostName();
}

void Responder::newHostName()
{
    _hostLabel = "larkspire-" + QByteArray::number(quint32(_link.random(0, 0xFFFF)) << 16 | quint32(_link.random(0, 0xFFFF)), 16)
                                    .rightJustified(8, '0');
    _hostConfirmed.clear();
}

Name Responder::hostName() const
{
    return {_hostLabel, "local"};
}

Responder::Service *Responder::find(int id)
{
    for (auto &s : _services) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

int Responder::addService(const ServiceDefinition &definition)
{
    Service s;
    s.id = _nextId++;
    s.definition = definition;
    s.label = mdns::instanceLabel(definition.instanceName);
    s.instance = joinNames({s.label}, definition.type);
    for (const auto &iface : _link.interfaces())
        s.presences.insert(iface.index, Presence{Phase::probing, 0, 0, _link.now() + _link.random(0, kProbeIntervalMs)});
    _services.append(s);
    return s.id;
}

void Responder::removeService(int id)
{
    auto it = std::find_if(_services.begin(), _services.end(), [&](const Service &s) { return s.id == id; });
    if (it == _services.end())
        return;
    const Service gone = *it;
    _services.erase(it);
    for (auto p = gone.presences.begin(); p != gone.presences.end(); ++p) {
        if (p->phase != Phase::probing)
            sendGoodbye(gone, p.key());
    }
    // Nothing of it may go out later in a delayed answer.
    for (auto &reply : _pendingReplies) {
        auto belongs = [&](const Record &r) {
            return sameName(r.name, gone.instance) || (r.type == rrtype::PTR && sameName(r.target, gone.instance));
        };
        reply.answers.removeIf(belongs);
        reply.additionals.removeIf(belongs);
    }
}

QList<int> Responder::serviceIds() const
{
    QList<int> ids;
    for (const auto &s : _services)
        ids.append(s.id);
    return ids;
}

QByteArray Responder::instanceLabel(int id) const
{
    for (const auto &s : _services) {
        if (s.id == id)
            return s.label;
    }
    return {};
}

Name Responder::instanceName(int id) const
{
    for (const auto &s : _services) {
        if (s.id == id)
            return s.instance;
    }
    return {};
}

bool Responder::isAnnounced(int id) const
{
    for (const auto &s : _services) {
        if (s.id == id)
            return s.registered;
    }
    return false;
}

bool Responder::announcedOn(const Service &s, int ifIndex) const
{
    auto p = s.presences.constFind(ifIndex);
    return p != s.presences.constEnd() && p->phase != Phase::probing;
}

QList<Record> Responder::hostRecords(const Interface &iface, bool unique) const
{
    QList<Record> records;
    for (const auto &a : iface.addresses) {
        if (records.size() >= kMaxAddressesPerHost)
            break;
        Record r = Record::a(hostName(), a.ip, _ttls.host);
        r.cacheFlush = unique;
        records.append(r);
    }
    return records;
}

QList<Record> Responder::serviceRecords(const Service &s, const Interface &iface) const
{
    QList<Record> records;
    records.append(Record::ptr(s.definition.type, s.instance, _ttls.other));
    records.append(Record::srv(s.instance, s.definition.port, hostName(), _ttls.host));
    records.append(Record::txtRecord(s.instance, s.definition.txt, _ttls.other));
    records.append(hostRecords(iface, true));
    records.append(Record::ptr(kServicesName, s.definition.type, _ttls.other));
    return records;
}

QList<Record> Responder::answerable(int ifIndex, QList<QByteArray> *ids) const
{
    QList<Record> records;
    const Interface *iface = _link.interface(ifIndex);
    if (!iface)
        return records;
    // Services share the host's address and the type enumeration pointer: each goes
    // once. Hashed, since a host may carry hundreds of services.
    QSet<QByteArray> seen;
    for (const auto &s : _services) {
        if (!announcedOn(s, ifIndex))
            continue;
        for (const auto &r : serviceRecords(s, *iface)) {
            QByteArray id = KnownAnswers::identity(r);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            records.append(r);
            if (ids)
                ids->append(std::move(id));
        }
    }
    return records;
}

bool Responder::ownsRecord(const Service &s, const Record &r) const
{
    for (const auto &iface : _link.interfaces()) {
        for (const auto &mine : serviceRecords(s, iface)) {
            if (mine.sameData(r))
                return true;
        }
    }
    return false;
}

void Responder::interfaceAdded(int ifIndex)
{
    for (auto &s : _services)
        s.presences.insert(ifIndex, Presence{Phase::probing, 0, 0, _link.now() + _link.random(0, kProbeIntervalMs)});
}

void Responder::interfaceRemoved(const Interface &old, bool goodbye)
{
    bool announced = false;
    for (auto &s : _services) {
        announced = announced || announcedOn(s, old.index);
        s.presences.remove(old.index);
    }
    if (goodbye && announced) {
        Message m;
        m.flags = kFlagResponse | kFlagAuthoritative;
        m.answers = withTtl(hostRecords(old, true), 0);
        _link.sendMulticast(old.index, m);
    }
    _pendingReplies.remove(old.index);
    _pendingQueries.removeIf([&](const PendingQuery &q) { return q.ifIndex == old.index; });
    _hostConfirmed.remove(old.index);
    const QByteArray prefix = QByteArray::number(old.index) + '/';
    _lastMulticast.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
}

void Responder::sendProbe(Service &s, int ifIndex)
{
    const Interface *iface = _link.interface(ifIndex);
    if (!iface)
        return;
    Message m;
    m.questions.append(Question{s.instance, rrtype::ANY, kClassIn, false});
    Record srv = Record::srv(s.instance, s.definition.port, hostName(), _ttls.host);
    Record txt = Record::txtRecord(s.instance, s.definition.txt, _ttls.other);
    srv.cacheFlush = txt.cacheFlush = false;
    m.authorities = {srv, txt};
    if (!_hostConfirmed.contains(ifIndex)) {
        m.questions.append(Question{hostName(), rrtype::ANY, kClassIn, false});
        m.authorities.append(hostRecords(*iface, false));
    }
    _link.sendMulticast(ifIndex, m);
}

void Responder::sendAnnouncement(Service &s, int ifIndex)
{
    const Interface *iface = _link.interface(ifIndex);
    if (!iface)
        return;
    Message m;
    m.flags = kFlagResponse | kFlagAuthoritative;
    m.answers = serviceRecords(s, *iface);
    _link.sendMulticast(ifIndex, m);
    noteMulticast(ifIndex, m.answers);
}

void Responder::sendGoodbye(const Service &gone, int ifIndex)
{
    const Interface *iface = _link.interface(ifIndex);
    if (!iface)
        return;
    bool hostStillUsed = false;
    bool typeStillUsed = false;
    for (const auto &s : _services) {
        if (announcedOn(s, ifIndex)) {
            hostStillUsed = true;
            typeStillUsed = typeStillUsed || sameName(s.definition.type, gone.definition.type);
        }
    }
    Message m;
    m.flags = kFlagResponse | kFlagAuthoritative;
    for (const auto &r : serviceRecords(gone, *iface)) {
        if (r.type == rrtype::A && hostStillUsed)
            continue;
        if (r.type == rrtype::PTR && sameName(r.name, kServicesName) && typeStillUsed)
            continue;
        m.answers.append(r);
    }
    m.answers = withTtl(m.answers, 0);
    _link.sendMulticast(ifIndex, m);
}

void Responder::noteMulticast(int ifIndex, const QList<Record> &records)
{
    for (const auto &r : records)
        _lastMulticast.insert(multicastKey(ifIndex, r), _link.now());
}

qint64 Responder::conflictDelay()
{
    const qint64 now = _link.now();
    _conflicts.append(now);
    _conflicts.removeIf([&](qint64 t) { return now - t > 10'000; });
    // A storm of conflicts (a misbehaving peer) must not turn into a storm of probes.
    return _conflicts.size() >= 15 ? 5000 : _link.random(0, kProbeIntervalMs);
}

void Responder::restartProbing(Service &s, qint64 delay, int onlyIfIndex)
{
    for (auto p = s.presences.begin(); p != s.presences.end(); ++p) {
        if (onlyIfIndex >= 0 && p.key() != onlyIfIndex)
            continue;
        *p = Presence{Phase::probing, 0, 0, _link.now() + delay};
    }
}

void Responder::rename(Service &s)
{
    // Our pointer to the old name, where announced, is withdrawn: the name is someone else's.
    for (auto p = s.presences.begin(); p != s.presences.end(); ++p) {
        if (p->phase == Phase::probing)
            continue;
        Message m;
        m.flags = kFlagResponse | kFlagAuthoritative;
        m.answers = {Record::ptr(s.definition.type, s.instance, 0)};
        _link.sendMulticast(p.key(), m);
    }
    s.nameNumber = qMax(2, s.nameNumber + 1);
    s.label = renamedInstanceLabel(s.definition.instanceName, s.nameNumber);
    s.instance = joinNames({s.label}, s.definition.type);
    restartProbing(s, conflictDelay());
    if (_hooks.renamed)
        _hooks.renamed(s.id, s.label);
}

void Responder::breakTie(const Message &m, const Incoming &in)
{
    const Interface *iface = _link.interface(in.ifIndex);
    if (!iface)
        return;
    for (auto &s : _services) {
        auto p = s.presences.find(in.ifIndex);
        if (p == s.presences.end() || p->phase != Phase::probing || p->probesSent == 0)
            continue;
        QList<Record> theirs;
        for (const auto &r : m.authorities) {
            if (sameName(r.name, s.instance))
                theirs.append(r);
        }
        QList<Record> theirsHost;
        for (const auto &r : m.authorities) {
            if (sameName(r.name, hostName()))
                theirsHost.append(r);
        }
        bool lost = false;
        if (!theirs.isEmpty()) {
            const QList<Record> ours = {Record::srv(s.instance, s.definition.port, hostName(), _ttls.host),
                                        Record::txtRecord(s.instance, s.definition.txt, _ttls.other)};
            lost = compareSets(ours, theirs) < 0;
        }
        if (!theirsHost.isEmpty() && !_hostConfirmed.contains(in.ifIndex))
            lost = lost || compareSets(hostRecords(*iface, false), theirsHost) < 0;
        if (lost) {
            // The other side's data is greater: it goes first; we try again in a second.
            const qint64 delay = qMax<qint64>(1000, conflictDelay());
            restartProbing(s, delay);
        }
    }
}

void Responder::handleQuery(const Message &m, const KnownAnswers &known, const Incoming &in)
{
    if (in.sourcePort != kMdnsPort) {
        answerLegacy(m, in);
        return;
    }
    if (!m.authorities.isEmpty())
        breakTie(m, in);
    for (auto &pending : _pendingQueries) {
        if (pending.ifIndex == in.ifIndex && pending.source == in.source) {
            // Known answers that did not fit in the query's first packet.
            merge(pending, m, known, in);
            return;
        }
    }
    if (m.isTruncated()) {
        if (_pendingQueries.size() < kMaxPendingQueries) {
            PendingQuery pending;
            pending.ifIndex = in.ifIndex;
            pending.source = in.source;
            pending.dueAt = _link.now() + _link.random(400, 500);
            merge(pending, m, known, in);
            _pendingQueries.append(pending);
        }
        return;
    }
    answer(m.questions, known, in, !m.authorities.isEmpty());
}

void Responder::merge(PendingQuery &pending, const Message &m, const KnownAnswers &known, const Incoming &in)
{
    pending.bytes += in.bytes;
    if (pending.bytes > kMaxMergedBytes)
        return;
    for (const auto &q : m.questions) {
        if (pending.questions.size() >= kMaxMergedQuestions)
            break;
        const QByteArray key = questionKey(q);
        if (pending.questionKeys.contains(key))
            continue;
        pending.questionKeys.insert(key);
        pending.questions.append(q);
    }
    pending.known.merge(known, kMaxMergedKnownAnswers);
}

Responder::UnicastGate Responder::unicastGate(const Incoming &in, const Record &r)
{
    const qint64 now = _link.now();
    const QByteArray key = QByteArray::number(in.source.toIPv4Address()) + '@' + multicastKey(in.ifIndex, r);
    auto it = _lastUnicast.find(key);
    if (it != _lastUnicast.end()) {
        if (now - *it < kRecordIntervalMs)
            return UnicastGate::tooSoon;
        *it = now;
        return UnicastGate::send;
    }
    if (_lastUnicast.size() >= kMaxUnicastLog) {
        _lastUnicast.removeIf([&](const auto &entry) { return now - entry.value() >= kRecordIntervalMs; });
        if (_lastUnicast.size() >= kMaxUnicastLog)
            return UnicastGate::full;
    }
    _lastUnicast.insert(key, now);
    return UnicastGate::send;
}

QList<Record> Responder::additionalsFor(const QList<Record> &answers, const QList<Record> &available,
                                        const QList<QByteArray> &availableIds) const
{
    QHash<QByteArray, QList<int>> byName;
    for (int i = 0; i < available.size(); ++i)
        byName[nameKey(available[i].name)].append(i);
    QSet<QByteArray> answered;
    for (const auto &a : answers)
        answered.insert(KnownAnswers::identity(a));
    QSet<QByteArray> ownInstances;
    for (const auto &s : _services)
        ownInstances.insert(nameKey(s.instance));
    QList<Record> extra;
    QSet<int> taken;
    auto addNamed = [&](const QByteArray &key, std::initializer_list<quint16> types) {
        for (int i : byName.value(key)) {
            const Record &r = available[i];
            if (std::find(types.begin(), types.end(), r.type) == types.end() || taken.contains(i)
                || answered.contains(availableIds[i]))
                continue;
            taken.insert(i);
            extra.append(r);
        }
    };
    const QByteArray host = nameKey(hostName());
    for (const auto &a : answers) {
        if (a.type == rrtype::PTR) {
            const QByteArray target = nameKey(a.target);
            addNamed(target, {rrtype::SRV, rrtype::TXT});
            if (ownInstances.contains(target))
                addNamed(host, {rrtype::A});
        } else if (a.type == rrtype::SRV) {
            addNamed(nameKey(a.target), {rrtype::A});
        }
    }
    return extra;
}

void Responder::answer(const QList<Question> &questions, const KnownAnswers &known, const Incoming &in, bool defence)
{
    // Each of our records is hashed once per query and then looked up among the known answers.
    QList<QByteArray> ids;
    const QList<Record> available = answerable(in.ifIndex, &ids);
    if (available.isEmpty())
        return;
    QList<bool> toMulticast(available.size(), false);
    QList<bool> toUnicast(available.size(), false);
    for (const auto &q : questions) {
        for (int i = 0; i < available.size(); ++i) {
            const Record &r = available[i];
            if (!matches(q, r) || known.lists(ids[i], r.ttl / 2))
                continue;
            if (!q.unicastResponse) {
                toMulticast[i] = true;
                continue;
            }
            // Asked for a unicast answer: it goes at once, since it cannot collide with
            // other responders' multicasts. A record the link has not heard within a
            // quarter of its lifetime is multicast as well (with the usual delay), so
            // every other cache stays fresh.
            toUnicast[i] = true;
            const qint64 last = _lastMulticast.value(multicastKey(in.ifIndex, r), -1);
            if (last < 0 || _link.now() - last >= qint64(r.ttl) * 1000 / 4)
                toMulticast[i] = true;
        }
    }
    QList<Record> multicast;
    QList<Record> unicast;
    for (int i = 0; i < available.size(); ++i) {
        if (toUnicast[i]) {
            switch (unicastGate(in, available[i])) {
            case UnicastGate::send:
                unicast.append(available[i]);
                break;
            case UnicastGate::tooSoon: // this querier had it moments ago
                break;
            case UnicastGate::full: // too many queriers at once: the group's limit applies instead
                toMulticast[i] = true;
                break;
            }
        }
        if (toMulticast[i])
            multicast.append(available[i]);
    }
    auto additionalsWithoutKnown = [&](const QList<Record> &answers) {
        QList<Record> extra = additionalsFor(answers, available, ids);
        extra.removeIf([&](const Record &r) { return known.lists(r); });
        return extra;
    };
    if (!unicast.isEmpty()) {
        Message reply;
        reply.flags = kFlagResponse | kFlagAuthoritative;
        reply.answers = unicast;
        reply.additionals = additionalsWithoutKnown(unicast);
        _link.sendUnicast(in.ifIndex, in.source, kMdnsPort, reply);
    }
    if (multicast.isEmpty())
        return;
    const bool allUnique = std::all_of(multicast.begin(), multicast.end(), [](const Record &r) { return r.isUnique(); });
    const qint64 delay = defence ? 0 : (allUnique ? _link.random(0, 10) : _link.random(20, 120));
    const bool existed = _pendingReplies.contains(in.ifIndex);
    PendingReply &reply = _pendingReplies[in.ifIndex];
    // Hashed, not compared pairwise: a reply may gather hundreds of records.
    auto appendNew = [](QList<Record> &list, const QList<Record> &records) {
        QSet<QByteArray> held;
        for (const auto &r : list)
            held.insert(KnownAnswers::identity(r));
        for (const auto &r : records) {
            QByteArray id = KnownAnswers::identity(r);
            if (!held.contains(id)) {
                held.insert(std::move(id));
                list.append(r);
            }
        }
    };
    appendNew(reply.answers, multicast);
    appendNew(reply.additionals, additionalsWithoutKnown(multicast));
    reply.dueAt = existed ? qMin(reply.dueAt, _link.now() + delay) : _link.now() + delay;
    reply.defence = reply.defence || defence;
}

void Responder::answerLegacy(const Message &m, const Incoming &in)
{
    QList<QByteArray> ids;
    const QList<Record> available = answerable(in.ifIndex, &ids);
    QList<bool> asked(available.size(), false);
    for (const auto &q : m.questions) {
        for (int i = 0; i < available.size(); ++i)
            asked[i] = asked[i] || matches(q, available[i]);
    }
    QList<Record> answers;
    for (int i = 0; i < available.size(); ++i) {
        if (asked[i])
            answers.append(available[i]);
    }
    // Replies to a resolver go out at once, so a flood of queries would be a flood of
    // replies: each record goes to one resolver at most once a second.
    answers.removeIf([&](const Record &r) { return unicastGate(in, r) != UnicastGate::send; });
    if (answers.isEmpty())
        return;
    // A simple resolver neither knows the cache-flush bit nor expects long TTLs.
    auto legacy = [](QList<Record> records) {
        for (auto &r : records) {
            r.cacheFlush = false;
            r.ttl = qMin<quint32>(r.ttl, kLegacyTtl);
        }
        return records;
    };
    Message reply;
    reply.id = m.id;
    reply.flags = kFlagResponse | kFlagAuthoritative;
    reply.questions = m.questions;
    reply.answers = legacy(answers);
    reply.additionals = legacy(additionalsFor(answers, available, ids));
    _link.sendUnicast(in.ifIndex, in.source, in.sourcePort, reply);
}

void Responder::handleResponse(const Message &m, const Incoming &in)
{
    QList<Record> records = m.answers;
    records.append(m.authorities);
    records.append(m.additionals);
    bool hostConflict = false;
    // One packet is one event: what it does to a name is decided from the phase the name
    // was in when it arrived, so its second record cannot count as a conflict met while
    // probing again because of its first.
    QSet<int> lostWhileProbing;
    QSet<int> challenged;
    for (const auto &r : records) {
        // A goodbye withdraws data and never claims a name.
        if (r.ttl == 0 || r.cls != kClassIn)
            continue;
        if (sameName(r.name, hostName())) {
            const bool ours = r.type == rrtype::A && _link.isOwnAddress(r.address());
            if (!ours && (r.type == rrtype::A || r.type == rrtype::AAAA))
                hostConflict = true;
            continue;
        }
        for (auto &s : _services) {
            if (!sameName(r.name, s.instance) || ownsRecord(s, r))
                continue;
            auto p = s.presences.find(in.ifIndex);
            if (p == s.presences.end())
                continue;
            if (p->phase == Phase::probing)
                lostWhileProbing.insert(s.id);
            else if (r.cacheFlush && (r.type == rrtype::SRV || r.type == rrtype::TXT))
                challenged.insert(s.id);
        }
    }
    for (auto &s : _services) {
        if (lostWhileProbing.contains(s.id)) {
            rename(s);
        } else if (challenged.contains(s.id)) {
            // Someone else claims our unique data: probe the name again, and rename only
            // if that probe meets a conflict.
            restartProbing(s, conflictDelay(), in.ifIndex);
        }
    }
    if (hostConflict) {
        newHostName();
        const qint64 delay = conflictDelay();
        for (auto &s : _services)
            restartProbing(s, delay);
    }
    if (!in.ownEcho) {
        // Another host just multicast what we were about to send.
        auto pending = _pendingReplies.find(in.ifIndex);
        if (pending != _pendingReplies.end()) {
            pending->answers.removeIf([&](const Record &mine) {
                return std::any_of(records.begin(), records.end(),
                                   [&](const Record &r) { return r.sameData(mine) && r.ttl >= mine.ttl; });
            });
            if (pending->answers.isEmpty())
                _pendingReplies.erase(pending);
        }
    }
}

void Responder::onTimer()
{
    const qint64 now = _link.now();
    for (auto &s : _services) {
        for (auto p = s.presences.begin(); p != s.presences.end(); ++p) {
            if (now < p->nextAt)
                continue;
            if (p->phase == Phase::probing) {
                if (p->probesSent < kProbeCount) {
                    sendProbe(s, p.key());
                    ++p->probesSent;
                    p->nextAt = now + kProbeIntervalMs;
                    continue;
                }
                _hostConfirmed.insert(p.key());
                p->phase = Phase::announcing;
                p->announcementsSent = 0;
            }
            if (p->phase == Phase::announcing) {
                sendAnnouncement(s, p.key());
                ++p->announcementsSent;
                if (p->announcementsSent >= kAnnouncements) {
                    p->phase = Phase::running;
                    p->nextAt = kNever;
                } else {
                    p->nextAt = now + kAnnounceIntervalMs;
                }
                if (!s.registered) {
                    s.registered = true;
                    if (_hooks.registered)
                        _hooks.registered(s.id);
                }
            }
        }
    }
    for (auto q = _pendingQueries.begin(); q != _pendingQueries.end();) {
        if (q->dueAt > now) {
            ++q;
            continue;
        }
        const PendingQuery pending = *q;
        q = _pendingQueries.erase(q);
        answer(pending.questions, pending.known, Incoming{pending.ifIndex, pending.source}, false);
    }
    for (auto it = _pendingReplies.begin(); it != _pendingReplies.end();) {
        if (it->dueAt > now) {
            ++it;
            continue;
        }
        // At most one multicast of a record per interface per second (a quarter of
        // that when defending a name against a probe).
        const qint64 limit = it->defence ? 250 : kRecordIntervalMs;
        qint64 allowedAt = now;
        for (const auto &r : it->answers) {
            const qint64 last = _lastMulticast.value(multicastKey(it.key(), r), -1);
            if (last >= 0)
                allowedAt = qMax(allowedAt, last + limit);
        }
        if (allowedAt > now) {
            it->dueAt = allowedAt;
            ++it;
            continue;
        }
        Message reply;
        reply.flags = kFlagResponse | kFlagAuthoritative;
        reply.answers = it->answers;
        reply.additionals = it->additionals;
        const int ifIndex = it.key();
        it = _pendingReplies.erase(it);
        _link.sendMulticast(ifIndex, reply);
        noteMulticast(ifIndex, reply.answers);
    }
}

qint64 Responder::nextDeadline() const
{
    qint64 next = kNever;
    for (const auto &s : _services) {
        for (const auto &p : s.presences)
            next = qMin(next, p.nextAt);
    }
    for (const auto &q : _pendingQueries)
        next = qMin(next, q.dueAt);
    for (const auto &r : _pendingReplies)
        next = qMin(next, r.dueAt);
    return next;
}

} // namespace lk::mdns
