#include "discovery/mdns/wire.h"
#include <QSet>

namespace lk::mdns {

namespace {

constexpr int kMaxPointerHops = 128;
constexpr int kMaxEntriesPerPacket = 256;
constexpr int kMinQuestionBytes = 5; // root name + type + class
constexpr int kMinRecordBytes = 11;  // root name + type + class + ttl + rdlength

quint16 read16(const uchar *p) { return quint16((p[0] << 8) | p[1]); }
quint32 read32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xFFFF));
}

void set16(QByteArray &out, int at, quint16 v)
{
    out[at] = char(v >> 8);
    out[at + 1] = char(v & 0xFF);
}

QByteArray suffixKey(const Name &name, int from)
{
    QByteArray key;
    for (int i = from; i < name.size(); ++i) {
        const QByteArray label = name[i].left(kMaxLabelBytes);
        key.append(char(label.size()));
        key.append(label);
    }
    return key;
}

void writeNamePlain(QByteArray &out, const Name &name, bool fold)
{
    for (const QByteArray &raw : name) {
        const QByteArray label = (fold ? foldCase(raw) : raw).left(kMaxLabelBytes);
        if (label.isEmpty())
            continue;
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
}

// RDATA of names-bearing types, compressed into `out` when `map` is given.
void writeRdataInto(QByteArray &out, const Record &r, CompressionMap *map)
{
    switch (r.type) {
    case rrtype::PTR:
        writeName(out, r.target, map);
        break;
    case rrtype::SRV:
        put16(out, r.priority);
        put16(out, r.weight);
        put16(out, r.port);
        writeName(out, r.target, map);
        break;
    case rrtype::NSEC:
        writeName(out, r.target, map);
        out.append(r.bitmap);
        break;
    default:
        out.append(r.rdata);
    }
}

bool fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

} // namespace

std::optional<Name> parseName(const QByteArray &data, int &offset, int inlineEnd)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int size = int(data.size());
    inlineEnd = qMin(inlineEnd, size);
    Name name;
    int pos = offset;
    int lowestTarget = offset;
    int hops = 0;
    int encoded = 1;
    bool jumped = false;
    for (;;) {
        const int bound = jumped ? size : inlineEnd;
        if (pos < 0 || pos >= bound)
            return std::nullopt;
        const uchar length = p[pos];
        if ((length & 0xC0) == 0xC0) {
            if (pos + 1 >= bound)
                return std::nullopt;
            const int target = ((length & 0x3F) << 8) | p[pos + 1];
            // Honest compressors point back to earlier names only: each target lies
            // below the last one, which rules out loops and forward references.
            if (target >= lowestTarget || ++hops > kMaxPointerHops)
                return std::nullopt;
            if (!jumped) {
                offset = pos + 2;
                jumped = true;
            }
            lowestTarget = target;
            pos = target;
            continue;
        }
        if (length & 0xC0)
            return std::nullopt; // 01 and 10 label types are reserved
        if (length == 0) {
            if (!jumped)
                offset = pos + 1;
            return name;
        }
        if (pos + 1 + length > bound)
            return std::nullopt;
        encoded += 1 + length;
        if (encoded > kMaxNameBytes)
            return std::nullopt;
        name.append(QByteArray(data.constData() + pos + 1, length));
        pos += 1 + length;
    }
}

std::optional<Question> parseQuestion(const QByteArray &data, int &offset)
{
    auto name = parseName(data, offset, int(data.size()));
    if (!name || offset + 4 > data.size())
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    Question q;
    q.name = std::move(*name);
    q.type = read16(p);
    const quint16 cls = read16(p + 2);
    q.unicastResponse = cls & 0x8000;
    q.cls = cls & 0x7FFF;
    offset += 4;
    return q;
}

std::optional<Record> parseRecord(const QByteArray &data, int &offset)
{
    const int size = int(data.size());
    auto name = parseName(data, offset, size);
    if (!name || offset + 10 > size)
        return std::nullopt;
    const auto *base = reinterpret_cast<const uchar *>(data.constData());
    const uchar *p = base + offset;
    Record r;
    r.name = std::move(*name);
    r.type = read16(p);
    const quint16 cls = read16(p + 2);
    r.cacheFlush = cls & 0x8000;
    r.cls = cls & 0x7FFF;
    r.ttl = read32(p + 4);
    if (r.ttl & 0x80000000u)
        r.ttl = 0;
    const int rdLength = read16(p + 8);
    const int start = offset + 10;
    const int end = start + rdLength;
    if (end > size)
        return std::nullopt;
    const QByteArray raw = data.mid(start, rdLength);
    int pos = start;
    switch (r.type) {
    case rrtype::A:
        if (rdLength != 4)
            return std::nullopt;
        r.ipv4 = read32(base + start);
        break;
    case rrtype::AAAA:
        if (rdLength != 16)
            return std::nullopt;
        break;
    case rrtype::PTR: {
        auto target = parseName(data, pos, end);
        if (!target || pos != end)
            return std::nullopt;
        r.target = std::move(*target);
        break;
    }
    case rrtype::SRV: {
        if (rdLength < 7)
            return std::nullopt;
        r.priority = read16(base + start);
        r.weight = read16(base + start + 2);
        r.port = read16(base + start + 4);
        pos = start + 6;
        auto target = parseName(data, pos, end);
        if (!target || pos != end)
            return std::nullopt;
        r.target = std::move(*target);
        break;
    }
    case rrtype::TXT:
        while (pos < end) {
            const int length = base[pos];
            if (pos + 1 + length > end)
                return std::nullopt;
            r.txt.append(QByteArray(data.constData() + pos + 1, length));
            pos += 1 + length;
        }
        break;
    case rrtype::NSEC: {
        auto next = parseName(data, pos, end);
        if (!next)
            return std::nullopt;
        r.target = std::move(*next);
        // The type bitmaps are kept as they are: we never act on them, and some
        // responders write them loosely.
        r.bitmap = data.mid(pos, end - pos);
        break;
    }
    default:
        break; // unknown types are kept opaque
    }
    if (r.type == rrtype::PTR || r.type == rrtype::SRV || r.type == rrtype::NSEC)
        r.updateRdata();
    else
        r.rdata = raw;
    offset = end;
    return r;
}

std::optional<Message> parseMessage(const QByteArray &data, QString *error)
{
    const int size = int(data.size());
    if (size < 12) {
        fail(error, "shorter than a header");
        return std::nullopt;
    }
    if (size > kMaxPacketBytes) {
        fail(error, "longer than 9000 bytes");
        return std::nullopt;
    }
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    Message m;
    m.id = read16(p);
    m.flags = read16(p + 2);
    if ((m.flags >> 11) & 0xF) {
        fail(error, "non-zero opcode");
        return std::nullopt;
    }
    if (m.flags & 0xF) {
        fail(error, "non-zero rcode");
        return std::nullopt;
    }
    const int counts[4] = {read16(p + 4), read16(p + 6), read16(p + 8), read16(p + 10)};
    const qint64 needed = qint64(counts[0]) * kMinQuestionBytes
                          + qint64(counts[1] + counts[2] + counts[3]) * kMinRecordBytes;
    if (needed > size - 12) {
        fail(error, "counts larger than the data can hold");
        return std::nullopt;
    }
    int offset = 12;
    int budget = kMaxEntriesPerPacket;
    for (int i = 0; i < counts[0] && budget > 0; ++i, --budget) {
        auto q = parseQuestion(data, offset);
        if (!q) {
            fail(error, "malformed question");
            return std::nullopt;
        }
        m.questions.append(std::move(*q));
    }
    QList<Record> *sections[3] = {&m.answers, &m.authorities, &m.additionals};
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < counts[s + 1] && budget > 0; ++i, --budget) {
            auto r = parseRecord(data, offset);
            if (!r) {
                fail(error, "malformed record");
                return std::nullopt;
            }
            sections[s]->append(std::move(*r));
        }
    }
    return m;
}

void writeName(QByteArray &out, const Name &name, CompressionMap *map)
{
    for (int i = 0; i < name.size(); ++i) {
        if (name[i].isEmpty())
            continue;
        if (map) {
            const QByteArray key = suffixKey(name, i);
            const auto known = map->constFind(key);
            if (known != map->constEnd()) {
                put16(out, quint16(0xC000 | *known));
                return;
            }
            if (out.size() < 0x4000)
                map->insert(key, int(out.size()));
        }
        const QByteArray label = name[i].left(kMaxLabelBytes);
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
}

void writeQuestion(QByteArray &out, const Question &q, CompressionMap *map)
{
    writeName(out, q.name, map);
    put16(out, q.type);
    put16(out, quint16((q.cls & 0x7FFF) | (q.unicastResponse ? 0x8000 : 0)));
}

void writeRecord(QByteArray &out, const Record &r, CompressionMap *map)
{
    writeName(out, r.name, map);
    put16(out, r.type);
    put16(out, quint16((r.cls & 0x7FFF) | (r.cacheFlush ? 0x8000 : 0)));
    put32(out, r.ttl);
    const int lengthAt = int(out.size());
    put16(out, 0);
    writeRdataInto(out, r, map);
    set16(out, lengthAt, quint16(qMin<qsizetype>(out.size() - lengthAt - 2, 0xFFFF)));
}

QByteArray writeRdata(const Record &r, bool fold)
{
    QByteArray out;
    switch (r.type) {
    case rrtype::PTR:
        writeNamePlain(out, r.target, fold);
        break;
    case rrtype::SRV:
        put16(out, r.priority);
        put16(out, r.weight);
        put16(out, r.port);
        writeNamePlain(out, r.target, fold);
        break;
    case rrtype::NSEC:
        writeNamePlain(out, r.target, fold);
        out.append(r.bitmap);
        break;
    case rrtype::A:
        put32(out, r.ipv4);
        break;
    case rrtype::TXT:
        for (const QByteArray &s : r.txt) {
            const QByteArray bounded = s.left(255);
            out.append(char(bounded.size()));
            out.append(bounded);
        }
        if (r.txt.isEmpty())
            out.append('\0'); // an empty TXT is one empty string
        break;
    default:
        out = r.rdata;
    }
    return out;
}

namespace {

// No datagram goes out larger than this, whatever the packet size asked for: the
// largest IPv4 packet a multicast DNS host accepts, less the IP and UDP headers.
constexpr int kMaxDatagramBytes = kMaxPacketBytes - 28;

struct PacketBuilder {
    QByteArray bytes;
    CompressionMap map;
    int counts[4] = {0, 0, 0, 0};

    PacketBuilder(quint16 id, quint16 flags)
    {
        put16(bytes, id);
        put16(bytes, flags);
        bytes.append(8, '\0');
    }
    template<typename Item, typename Writer>
    bool tryAdd(int section, const Item &item, int maxBytes, Writer write)
    {
        const qsizetype before = bytes.size();
        const CompressionMap saved = map;
        write(bytes, item, &map);
        if (bytes.size() > maxBytes) {
            bytes.truncate(before);
            map = saved;
            return false;
        }
        ++counts[section];
        return true;
    }
    bool isEmpty() const { return counts[0] + counts[1] + counts[2] + counts[3] == 0; }
    QByteArray finish(bool truncated) const
    {
        QByteArray out = bytes;
        if (truncated)
            out[2] = char(uchar(out[2]) | (kFlagTruncated >> 8));
        for (int i = 0; i < 4; ++i)
            set16(out, 4 + 2 * i, quint16(counts[i]));
        return out;
    }
};

int uncompressedSize(const Record &r)
{
    return encodedNameLength(r.name) + 10 + int(writeRdata(r, false).size());
}

// A query: questions first; the known answers continue in further packets, each but
// the last with TC set, so the responder waits for the rest before answering.
QList<QByteArray> writeQueries(const Message &m, int maxBytes)
{
    QList<QByteArray> packets;
    const quint16 flags = m.flags & ~kFlagTruncated;
    // Authority records (a probe's proposals) come after the answers on the wire but
    // all belong in the first packet: keep room for them there.
    int reserve = 0;
    for (const auto &r : m.authorities)
        reserve += uncompressedSize(r);
    PacketBuilder current(m.id, flags);
    for (const auto &q : m.questions)
        current.tryAdd(0, q, INT_MAX, writeQuestion);
    bool first = true;
    auto close = [&](bool more) {
        if (first) {
            for (const auto &r : m.authorities)
                current.tryAdd(2, r, INT_MAX, writeRecord);
            first = false;
        }
        packets.append(current.finish(more));
    };
    for (const auto &r : m.answers) {
        if (current.tryAdd(1, r, first ? maxBytes - reserve : maxBytes, writeRecord))
            continue;
        if (!current.isEmpty()) {
            close(true);
            current = PacketBuilder(m.id, flags);
            if (current.tryAdd(1, r, maxBytes, writeRecord))
                continue;
        }
        // Larger than a packet: alone, or left out when no datagram can carry it.
        current.tryAdd(1, r, kMaxDatagramBytes, writeRecord);
    }
    for (const auto &r : m.additionals)
        current.tryAdd(3, r, maxBytes, writeRecord);
    close(false);
    return packets;
}

// For each answer, the additional records that complete it: those named by its target
// (a pointer's SRV and TXT, an SRV's address), and theirs in turn.
QList<QList<int>> additionalGroups(const Message &m)
{
    QHash<QByteArray, QList<int>> byName;
    for (int i = 0; i < m.additionals.size(); ++i)
        byName[nameKey(m.additionals[i].name)].append(i);
    QList<QList<int>> groups;
    groups.reserve(m.answers.size());
    for (const auto &a : m.answers) {
        QList<int> group;
        QList<Name> targets;
        if (a.type == rrtype::PTR || a.type == rrtype::SRV)
            targets.append(a.target);
        for (int t = 0; t < targets.size() && t <= m.additionals.size(); ++t) {
            for (int x : byName.value(nameKey(targets[t]))) {
                if (group.contains(x))
                    continue;
                group.append(x);
                const Record &r = m.additionals[x];
                if (r.type == rrtype::PTR || r.type == rrtype::SRV)
                    targets.append(r.target);
            }
        }
        groups.append(group);
    }
    return groups;
}

// A response: every packet is a complete response on its own. Each answer goes with
// its additional records, so a receiver can use each packet without the others; a
// packet is closed when the next answer and its records no longer fit.
QList<QByteArray> writeResponses(const Message &m, int maxBytes)
{
    const quint16 flags = m.flags & ~kFlagTruncated;
    const QList<QList<int>> groups = additionalGroups(m);
    struct Open {
        PacketBuilder answers; // questions and answers so far
        PacketBuilder full;    // the same followed by `extras`
        QList<int> extras;
        int answerCount = 0;
    };
    auto fresh = [&](bool withQuestions) {
        PacketBuilder b(m.id, flags);
        if (withQuestions) {
            for (const auto &q : m.questions)
                b.tryAdd(0, q, INT_MAX, writeQuestion);
        }
        return Open{b, b, {}, 0};
    };
    // Adds answer `i` with its group; `force`: alone in the packet, with what fits.
    auto place = [&](Open &p, int i, bool force) {
        PacketBuilder withAnswer = p.answers;
        if (!withAnswer.tryAdd(1, m.answers[i], force ? kMaxDatagramBytes : maxBytes, writeRecord))
            return false;
        QList<int> wanted = p.extras;
        for (int x : groups[i]) {
            if (!wanted.contains(x))
                wanted.append(x);
        }
        PacketBuilder full = withAnswer;
        QList<int> placed;
        for (int x : wanted) {
            if (full.tryAdd(3, m.additionals[x], maxBytes, writeRecord))
                placed.append(x);
            else if (!force)
                return false;
        }
        p.answers = std::move(withAnswer);
        p.full = std::move(full);
        p.extras = std::move(placed);
        ++p.answerCount;
        return true;
    };
    QList<QByteArray> packets;
    Open current = fresh(true);
    for (int i = 0; i < m.answers.size(); ++i) {
        if (place(current, i, false))
            continue;
        if (current.answerCount > 0) {
            packets.append(current.full.finish(false));
            current = fresh(false);
            if (place(current, i, false))
                continue;
        }
        // Too large for one packet with its records: the answer alone, with what fits
        // beside it; left out only when no datagram can carry it.
        place(current, i, true);
    }
    // Additional records no answer refers to ride in the last packet when they fit.
    QSet<int> grouped;
    for (const auto &g : groups) {
        for (int x : g)
            grouped.insert(x);
    }
    for (int x = 0; x < m.additionals.size(); ++x) {
        if (!grouped.contains(x))
            current.full.tryAdd(3, m.additionals[x], maxBytes, writeRecord);
    }
    if (!current.full.isEmpty() || packets.isEmpty())
        packets.append(current.full.finish(false));
    return packets;
}

} // namespace

QByteArray writeMessage(const Message &m)
{
    PacketBuilder b(m.id, m.flags);
    for (const auto &q : m.questions)
        b.tryAdd(0, q, INT_MAX, writeQuestion);
    for (const auto &r : m.answers)
        b.tryAdd(1, r, INT_MAX, writeRecord);
    for (const auto &r : m.authorities)
        b.tryAdd(2, r, INT_MAX, writeRecord);
    for (const auto &r : m.additionals)
        b.tryAdd(3, r, INT_MAX, writeRecord);
    return b.finish(false);
}

QList<QByteArray> writeMessages(const Message &m, int maxBytes)
{
    maxBytes = qMin(maxBytes, kMaxDatagramBytes);
    return m.isResponse() ? writeResponses(m, maxBytes) : writeQueries(m, maxBytes);
}

} // namespace lk::mdns
