#include "discovery/mdns/message.h"
#include "discovery/mdns/wire.h"

namespace lk::mdns {

QByteArray foldCase(const QByteArray &label)
{
    QByteArray lowered = label;
    for (char &c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lowered;
}

namespace {
char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
} // namespace

bool sameName(const Name &a, const Name &b)
{
    if (a.size() != b.size())
        return false;
    // Compared in place: names are compared for every question of every query.
    for (int i = 0; i < a.size(); ++i) {
        const QByteArray &x = a[i];
        const QByteArray &y = b[i];
        if (x.size() != y.size())
            return false;
        for (qsizetype k = 0; k < x.size(); ++k) {
            if (folded(x[k]) != folded(y[k]))
                return false;
        }
    }
    return true;
}

QByteArray nameKey(const Name &name)
{
    QByteArray key;
    for (const QByteArray &label : name) {
        key.append(char(qMin<qsizetype>(label.size(), 255)));
        key.append(foldCase(label));
    }
    return key;
}

int encodedNameLength(const Name &name)
{
    int length = 1;
    for (const QByteArray &label : name)
        length += 1 + int(label.size());
    return length;
}

QString nameText(const Name &name)
{
    QString text;
    for (const QByteArray &label : name) {
        QByteArray escaped;
        for (char c : label) {
            const uchar u = uchar(c);
            if (c == '.' || c == '\\') {
                escaped.append('\\').append(c);
            } else if (u < 0x20 || u == 0x7F) {
                escaped.append('\\').append(QByteArray::number(u).rightJustified(3, '0'));
            } else {
                escaped.append(c);
            }
        }
        text += QString::fromUtf8(escaped) + QLatin1Char('.');
    }
    return text.isEmpty() ? QStringLiteral(".") : text;
}

Name nameFromDotted(const QString &text)
{
    Name name;
    const QByteArray bytes = text.toUtf8();
    for (const QByteArray &label : bytes.split('.')) {
        if (!label.isEmpty())
            name.append(label);
    }
    return name;
}

Name joinNames(const Name &head, const Name &tail)
{
    Name joined = head;
    joined.append(tail);
    return joined;
}

bool nameEndsWith(const Name &name, const Name &suffix)
{
    if (suffix.size() > name.size())
        return false;
    return sameName(name.mid(name.size() - suffix.size()), suffix);
}

Record Record::ptr(const Name &name, const Name &target, quint32 ttl)
{
    Record r;
    r.name = name;
    r.type = rrtype::PTR;
    r.ttl = ttl;
    r.target = target;
    r.updateRdata();
    return r;
}

Record Record::srv(const Name &name, quint16 port, const Name &host, quint32 ttl)
{
    Record r;
    r.name = name;
    r.type = rrtype::SRV;
    r.ttl = ttl;
    r.port = port;
    r.target = host;
    r.cacheFlush = true;
    r.updateRdata();
    return r;
}

Record Record::txtRecord(const Name &name, const QList<QByteArray> &strings, quint32 ttl)
{
    Record r;
    r.name = name;
    r.type = rrtype::TXT;
    r.ttl = ttl;
    r.txt = strings;
    r.cacheFlush = true;
    r.updateRdata();
    return r;
}

Record Record::a(const Name &name, const QHostAddress &address, quint32 ttl)
{
    Record r;
    r.name = name;
    r.type = rrtype::A;
    r.ttl = ttl;
    r.ipv4 = address.toIPv4Address();
    r.cacheFlush = true;
    r.updateRdata();
    return r;
}

void Record::updateRdata()
{
    rdata = writeRdata(*this, false);
}

QByteArray Record::rdataKey() const
{
    if (type == rrtype::PTR || type == rrtype::SRV || type == rrtype::NSEC)
        return writeRdata(*this, true);
    return rdata;
}

bool Record::sameData(const Record &other) const
{
    if (type != other.type || cls != other.cls || !sameName(name, other.name))
        return false;
    return rdataKey() == other.rdataKey();
}

} // namespace lk::mdns
