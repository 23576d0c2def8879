#include "discovery/mdns/wire.h"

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

struct PacketBuilder {
    QByteArray bytes;
    CompressionMap map;
    int counts[4] = {0, 0, 0, 0};

    explicit PacketBuilder(const Message &m, quint16 flags)
    {
        put16(bytes, m.id);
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
    QByteArray finish(bool truncated)
    {
        if (truncated)
            bytes[2] = char(uchar(bytes[2]) | (kFlagTruncated >> 8));
        for (int i = 0; i < 4; ++i)
            set16(bytes, 4 + 2 * i, quint16(counts[i]));
        return bytes;
    }
};

} // namespace

QByteArray writeMessage(const Message &m)
{
    PacketBuilder b(m, m.flags);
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
    QList<QByteArray> packets;
    const quint16 flags = m.flags & ~kFlagTruncated;
    PacketBuilder first(m, flags);
    for (const auto &q : m.questions)
        first.tryAdd(0, q, INT_MAX, writeQuestion);
    for (const auto &r : m.authorities)
        first.tryAdd(2, r, INT_MAX, writeRecord);

    std::optional<PacketBuilder> current(std::move(first));
    for (const auto &r : m.answers) {
        if (current->tryAdd(1, r, maxBytes, writeRecord))
            continue;
        const bool empty = current->counts[0] + current->counts[1] + current->counts[2] == 0;
        if (empty) {
            // A single record larger than a datagram goes alone rather than not at all.
            current->tryAdd(1, r, INT_MAX, writeRecord);
            continue;
        }
        packets.append(current->finish(!m.isResponse()));
        current.emplace(Message{}, flags);
        current->tryAdd(1, r, INT_MAX, writeRecord);
    }
    for (const auto &r : m.additionals)
        current->tryAdd(3, r, maxBytes, writeRecord);
    packets.append(current->finish(false));
    return packets;
}

} // namespace lk::mdns
