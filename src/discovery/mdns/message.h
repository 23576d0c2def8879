#pragma once
// The value types of a DNS message as multicast DNS uses it: names as lists of opaque
// byte-string labels (a dot or UTF-8 inside a label is data), questions, records with
// their decoded RDATA next to its canonical uncompressed bytes, and the message itself.
// Plain values with no I/O; the reader and writer live in wire.h.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace lk::mdns {

using Name = QList<QByteArray>;

namespace rrtype {
constexpr quint16 A = 1;
constexpr quint16 PTR = 12;
constexpr quint16 TXT = 16;
constexpr quint16 AAAA = 28;
constexpr quint16 SRV = 33;
constexpr quint16 NSEC = 47;
constexpr quint16 ANY = 255;
} // namespace rrtype

constexpr quint16 kClassIn = 1;
constexpr quint16 kClassAny = 255;
constexpr quint16 kFlagResponse = 0x8000;
constexpr quint16 kFlagAuthoritative = 0x0400;
constexpr quint16 kFlagTruncated = 0x0200;
constexpr int kMaxLabelBytes = 63;
constexpr int kMaxNameBytes = 255;
constexpr int kMaxPacketBytes = 9000;
constexpr int kMaxSendBytes = 1472;
constexpr quint16 kMdnsPort = 5353;

// ASCII-only case folding: label bytes outside A-Z are compared as they are.
QByteArray foldCase(const QByteArray &label);
bool sameName(const Name &a, const Name &b);
// A folded, length-prefixed form usable as a hash key (equal keys = same name).
QByteArray nameKey(const Name &name);
// Encoded size without compression, including the final zero byte.
int encodedNameLength(const Name &name);
// Dotted text for logs, with "." and "\" inside labels escaped and controls as \DDD.
QString nameText(const Name &name);
// Splits plain dotted text (no escapes) into labels; an empty text is the root.
Name nameFromDotted(const QString &text);
Name joinNames(const Name &head, const Name &tail);
bool nameEndsWith(const Name &name, const Name &suffix);

struct Question {
    Name name;
    quint16 type = 0;
    quint16 cls = kClassIn;
    bool unicastResponse = false; // the QU bit
};

struct Record {
    Name name;
    quint16 type = 0;
    quint16 cls = kClassIn;
    bool cacheFlush = false;
    quint32 ttl = 0;

    // Decoded RDATA, by type.
    Name target;                                  // PTR, SRV target, NSEC next name
    quint16 priority = 0, weight = 0, port = 0;   // SRV
    quint32 ipv4 = 0;                             // A
    QList<QByteArray> txt;                        // TXT strings
    QByteArray bitmap;                            // NSEC type bitmaps, as received
    // The RDATA as it would be written without compression (names case preserved).
    QByteArray rdata;

    static Record ptr(const Name &name, const Name &target, quint32 ttl);
    static Record srv(const Name &name, quint16 port, const Name &host, quint32 ttl);
    static Record txtRecord(const Name &name, const QList<QByteArray> &strings, quint32 ttl);
    static Record a(const Name &name, const QHostAddress &address, quint32 ttl);

    QHostAddress address() const { return QHostAddress(ipv4); }
    // Same name, type, class and data (names compared case-insensitively); TTL ignored.
    bool sameData(const Record &other) const;
    // RDATA with names folded: equal keys = same data.
    QByteArray rdataKey() const;
    bool isUnique() const { return cacheFlush; }
    // Recomputes `rdata` from the decoded fields.
    void updateRdata();
};

struct Message {
    quint16 id = 0;
    quint16 flags = 0;
    QList<Question> questions;
    QList<Record> answers;
    QList<Record> authorities;
    QList<Record> additionals;

    bool isResponse() const { return flags & kFlagResponse; }
    bool isTruncated() const { return flags & kFlagTruncated; }
};

} // namespace lk::mdns
