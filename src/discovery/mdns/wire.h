#pragma once
// Reading and writing DNS messages as bytes. Reading is bounds-checked at every step
// and reports failure as a value: anything on port 5353 may be hostile, so a bad
// packet is dropped whole and nothing from it is kept. Writing compresses owner names
// and the names inside PTR, SRV and NSEC data.
#include "discovery/mdns/message.h"
#include <QHash>
#include <optional>

namespace lk::mdns {

// Label suffix (as written, byte-exact) -> offset from the start of the message.
using CompressionMap = QHash<QByteArray, int>;

// Reads a name at `offset`, moving it past the name's inline part. That inline part
// must end by `inlineEnd`; pointers must each go strictly below the previous target
// (the first below the name's start), so loops and forward pointers are refused.
std::optional<Name> parseName(const QByteArray &data, int &offset, int inlineEnd);
std::optional<Question> parseQuestion(const QByteArray &data, int &offset);
// Records of unknown types are kept with their raw data.
std::optional<Record> parseRecord(const QByteArray &data, int &offset);
// Nullopt for anything malformed; `error` (optional) says why.
std::optional<Message> parseMessage(const QByteArray &data, QString *error = nullptr);

void writeName(QByteArray &out, const Name &name, CompressionMap *map);
void writeQuestion(QByteArray &out, const Question &question, CompressionMap *map);
void writeRecord(QByteArray &out, const Record &record, CompressionMap *map);
// RDATA without compression; `fold` lowers ASCII letters in names (for comparisons).
QByteArray writeRdata(const Record &record, bool fold);

QByteArray writeMessage(const Message &message);
// Splits a message over datagrams of at most `maxBytes` (never over 9000 bytes with
// the IP and UDP headers). A query's answers (known answers) continue in further
// packets, each but the last with TC set; its questions and authority records go in the
// first. A response is split into complete responses, each answer with the additional
// records that complete it. A single record larger than `maxBytes` goes alone.
QList<QByteArray> writeMessages(const Message &message, int maxBytes = kMaxSendBytes);

} // namespace lk::mdns
