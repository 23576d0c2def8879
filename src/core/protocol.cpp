/*
 * Holds the wire records and their JSON: devices, file entries, and the prepare request and
 * response. Checked readers in json throw FormatError naming the member, the expected type and the
 * actual type. Writers go through JsonWriter to keep protocol member order. A prepare request's
 * text is first tried by QuickPrepareReader; if that yields nothing, the text goes through
 * QJsonDocument and fromJson. Also makes random version 4 UUIDs one at a time or in batches.
 */
#include "core/protocol.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <cstring>
#include <vector>
#include <cmath>
#include <limits>
#include <QtNumeric>
#include <limits>

namespace lk {

qint64 totalSize(const QList<FileEntry> &files)
{
    qint64 total = 0;
    for (const FileEntry &f : files) {
        // Saturating sum: on overflow the total is pinned to the qint64 end that the sign of
        // f.size points at, e.g. max-10 plus 20 gives max, instead of wrapping to a negative.
        if (qAddOverflow(total, f.size, &total))
            total = f.size < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return total;
}

QVariantList toVariantList(const QList<FileEntry> &files)
{
    QVariantList list;
    list.reserve(files.size());
    for (const FileEntry &f : files)
        list.append(QVariant::fromValue(f));
    return list;
}

QString deviceKindText(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::mobile: return QStringLiteral("mobile");
    case DeviceKind::desktop: return QStringLiteral("desktop");
    case DeviceKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

DeviceKind deviceKindFromText(const QString &text)
{
    if (text == QLatin1String("mobile"))
        return DeviceKind::mobile;
    if (text == QLatin1String("desktop"))
        return DeviceKind::desktop;
    // Matching is exact and case-sensitive; "Mobile" or an empty text gives unknown.
    return DeviceKind::unknown;
}

QString newUuid()
{
    // Lower-case text without braces, the same 36-character form that newUuids makes.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QList<QString> newUuids(qsizetype count)
{
    // Four 32-bit words per UUID give its 16 random bytes; a count of 0 gives an empty list.
    std::vector<quint32> random(size_t(count) * 4);
    QRandomGenerator::system()->fillRange(random.data(), qsizetype(random.size()));
    static const char hex[] = "0123456789abcdef";
    QList<QString> uuids;
    uuids.reserve(count);
    for (qsizetype n = 0; n < count; ++n) {
        uchar bytes[16];
        std::memcpy(bytes, random.data() + n * 4, sizeof bytes);
        // Keeps the low nibble and sets the high nibble to 4, e.g. 0xa7 becomes 0x47.
        bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
        // Keeps the low six bits and sets the top two to 10, e.g. 0xf3 becomes 0xb3.
        bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
        QString text(36, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < 16; ++i) {
            // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus
            // 4 dashes fill the 36 characters exactly.
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *out++ = QLatin1Char('-');
            *out++ = QLatin1Char(hex[bytes[i] >> 4]);
            *out++ = QLatin1Char(hex[bytes[i] & 15]);
        }
        uuids.append(std::move(text));
    }
    return uuids;
}

QString LkDevice::baseUrl() const
{
    return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(port);
}

namespace json {

const char *typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "string";
    case QJsonValue::Array: return "array";
    case QJsonValue::Object: return "object";
    case QJsonValue::Undefined: break;
    }
    // Undefined is what QJsonObject::value returns for an absent key, hence "missing".
    return "missing";
}

[[noreturn]] static void typeError(const QString &key, const char *expected, const QJsonValue &v)
{
    throw FormatError(QStringLiteral("member \"%1\": expected %2, got %3")
                          .arg(key, QLatin1String(expected), QLatin1String(typeName(v))));
}

qint64 toInteger(const QJsonValue &v)
{
    const double d = v.toDouble();
    if (d == std::trunc(d) && std::abs(d) < 9.0e15)
        return v.toInteger(static_cast<qint64>(d));
    if (std::isnan(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(d));
}

QString requiredString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        typeError(key, "string", v);
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // An explicit null counts as absent, like a missing member.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        typeError(key, "string", v);
    return v.toString();
}

qint64 requiredInteger(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Only a JSON number passes; a numeric string such as "12" throws.
    if (!v.isDouble())
        typeError(key, "number", v);
    return toInteger(v);
}

std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        typeError(key, "number", v);
    return toInteger(v);
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Both unparsable text and a document whose top level is an array give nullopt; no error
    // detail is kept.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace json

LkDevice LkDevice::fromInfoJson(const QJsonObject &document, const QString &address)
{
    LkDevice d;
    // Only id is required; a missing port becomes 0 and a missing protocolVersion becomes
    // kProtocolVersion. The address comes from the caller, not from the document.
    d.id = json::requiredString(document, QStringLiteral("id"));
    d.displayName = json::optionalString(document, QStringLiteral("displayName")).value_or(QStringLiteral("Unknown"));
    d.kind = deviceKindFromText(json::optionalString(document, QStringLiteral("kind")).value_or(QString()));
    d.port = int(json::optionalInteger(document, QStringLiteral("port")).value_or(0));
    d.protocolVersion = int(json::optionalInteger(document, QStringLiteral("protocolVersion")).value_or(kProtocolVersion));
    d.platform = json::optionalString(document, QStringLiteral("platform"));
    d.address = address;
    return d;
}

void FileEntry::writeJson(JsonWriter &w) const
{
    w.beginObject()
        .key(QStringLiteral("id")).value(id)
        .key(QStringLiteral("name")).value(name)
        .key(QStringLiteral("size")).value(size)
        .key(QStringLiteral("mime"));
    // An absent mime is written as an explicit null, so every entry carries all four members.
    if (mime)
        w.value(*mime);
    else
        w.null();
    w.endObject();
}

QByteArray FileEntry::toJson() const
{
    JsonWriter w;
    writeJson(w);
    return w.take();
}

FileEntry FileEntry::fromJson(const QJsonObject &o)
{
    FileEntry e;
    e.id = json::requiredString(o, QStringLiteral("id"));
    e.name = json::requiredString(o, QStringLiteral("name"));
    e.size = json::requiredInteger(o, QStringLiteral("size"));
    // No file has fewer than no bytes; such a size would turn every total and progress
    // figure of the offer into nonsense.
    if (e.size < 0)
        json::typeError(QStringLiteral("size"), "a size of 0 or more", o.value(QStringLiteral("size")));
    e.mime = json::optionalString(o, QStringLiteral("mime"));
    return e;
}

QByteArray PrepareRequest::toJson() const
{
    // The sender document in its protocol order, then any other members.
    static const QStringList order = {QStringLiteral("id"), QStringLiteral("displayName"),
                                      QStringLiteral("kind"), QStringLiteral("platform"),
                                      QStringLiteral("protocolVersion"), QStringLiteral("port")};
    JsonWriter w;
    w.beginObject().key(QStringLiteral("sender")).beginObject();
    // Known members come first in protocol order, then the rest in QJsonObject's iteration order,
    // which is sorted by key; values that are objects are written with sorted keys too.
    for (const QString &k : order)
        if (sender.contains(k))
            w.key(k).value(sender.value(k));
    for (auto it = sender.begin(); it != sender.end(); ++it)
        if (!order.contains(it.key()))
            w.key(it.key()).value(it.value());
    w.endObject().key(QStringLiteral("files")).beginArray();
    for (const FileEntry &f : files)
        f.writeJson(w);
    w.endArray().endObject();
    return w.take();
}

PrepareRequest PrepareRequest::fromJson(const QJsonObject &o)
{
    PrepareRequest r;
    const QJsonValue sender = o.value(QStringLiteral("sender"));
    // A missing or non-object sender throws, with "missing" or the actual type in the message.
    if (!sender.isObject())
        json::typeError(QStringLiteral("sender"), "object", sender);
    r.sender = sender.toObject();
    const QJsonValue files = o.value(QStringLiteral("files"));
    if (!files.isArray())
        json::typeError(QStringLiteral("files"), "array", files);
    const QJsonArray array = files.toArray();
    r.files.reserve(array.size());
    // One non-object element throws for the whole request; FileEntry::fromJson also throws on a
    // bad entry, so no partial list is returned.
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            json::typeError(QStringLiteral("files[]"), "object", item);
        r.files.append(FileEntry::fromJson(item.toObject()));
    }
    return r;
}

namespace {

// Reads the plain form of a prepare request straight from its text: strings of printable
// ASCII without escapes, sizes and other numbers as plain integers below 10^15, no member
// of a file entry or of the document repeated, shallow nesting. On anything else it gives
// up and the full reader decides, so what it reads is always what that would have read.
class QuickPrepareReader {
public:
    // The reader only views the caller's bytes, so the text must outlive the read.
    explicit QuickPrepareReader(QByteArrayView text) : _p(text.data()), _end(text.data() + text.size()) {}

    // Example: {"sender":{"id":"x"},"files":[{"id":"a","name":"b.txt","size":3}]} is read here; a
    // negative size, an escaped quote or a fraction makes it return nullopt.
    std::optional<PrepareRequest> read()
    {
        PrepareRequest request;
        bool sender = false, files = false;
        if (!eat('{'))
            return std::nullopt;
        if (!eat('}')) {
            do {
                QByteArrayView key;
                if (!string(key) || !eat(':'))
                    return std::nullopt;
                if (key == "sender") {
                    // A second sender member gives up rather than picking one of the two.
                    if (std::exchange(sender, true))
                        return std::nullopt;
                    space();
                    const char *start = _p;
                    // skip only checks that the value fits the quick grammar and moves past it;
                    // the bytes passed over are then parsed in full.
                    if (!skip(1))
                        return std::nullopt;
                    // A small document: the full reader makes it the object the record keeps.
                    std::optional<QJsonObject> object = json::parseObject(QByteArray(start, _p - start));
                    if (!object)
                        return std::nullopt;
                    request.sender = std::move(*object);
                } else if (key == "files") {
                    if (std::exchange(files, true) || !eat('['))
                        return std::nullopt;
                    if (!eat(']')) {
                        do {
                            FileEntry entry;
                            if (!fileEntry(entry))
                                return std::nullopt;
                            request.files.append(std::move(entry));
                        } while (eat(','));
                        if (!eat(']'))
                            return std::nullopt;
                    }
                } else if (!skip(1)) {
                    // An unknown member whose value falls outside the quick grammar ends the quick
                    // read.
                    return std::nullopt;
                }
            } while (eat(','));
            if (!eat('}'))
                return std::nullopt;
        }
        space();
        // Trailing bytes after the closing brace, or a missing sender or files member, make the
        // quick read give up.
        if (_p != _end || !sender || !files)
            return std::nullopt;
        return request;
    }

private:
    void space()
    {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }
    bool eat(char c)
    {
        space();
        if (_p < _end && *_p == c) {
            ++_p;
            return true;
        }
        return false;
    }
    bool string(QByteArrayView &content)
    {
        if (!eat('"'))
            return false;
        const char *start = _p;
        for (; _p < _end; ++_p) {
            const auto c = uchar(*_p);
            if (c == '"') {
                // content excludes both quotes, and _p steps past the closing one.
                content = QByteArrayView(start, _p++ - start);
                return true;
            }
            // Control bytes, DEL, non-ASCII bytes and backslashes all give up, so content never
            // needs unescaping.
            if (c < 0x20 || c >= 0x7F || c == '\\')
                return false;
        }
        return false;
    }
    bool integer(qint64 &value)
    {
        space();
        const char *start = _p;
        value = 0;
        for (; _p < _end && *_p >= '0' && *_p <= '9'; ++_p) {
            // At most 15 digits, so values stay below 10^15: a 16th digit gives up before it is
            // added, which also rules out overflow.
            if (_p - start >= 15)
                return false;
            value = value * 10 + (*_p - '0');
        }
        const qsizetype digits = _p - start;
        // No digits at all, as with a minus sign, gives up, as does a leading zero as in "007"; a
        // lone "0" passes.
        if (digits == 0 || (digits > 1 && *start == '0'))
            return false;
        // A following '.', 'e' or 'E' means a non-integer number, which gives up.
        return _p == _end || (*_p != '.' && *_p != 'e' && *_p != 'E');
    }
    bool literal(QByteArrayView word)
    {
        space();
        // Compares only the word's bytes, so "nullx" matches "null" here and the stray byte fails
        // at the next eat.
        if (_end - _p < word.size() || QByteArrayView(_p, word.size()) != word)
            return false;
        _p += word.size();
        return true;
    }
    bool skip(int depth)
    {
        // Nesting deeper than 32 levels gives up instead of recursing further.
        if (depth > 32)
            return false;
        space();
        if (_p == _end)
            return false;
        switch (*_p) {
        case '"': {
            QByteArrayView ignored;
            return string(ignored);
        }
        case '{':
            ++_p;
            if (eat('}'))
                return true;
            do {
                QByteArrayView key;
                if (!string(key) || !eat(':') || !skip(depth + 1))
                    return false;
            } while (eat(','));
            return eat('}');
        case '[':
            ++_p;
            if (eat(']'))
                return true;
            do {
                if (!skip(depth + 1))
                    return false;
            } while (eat(','));
            return eat(']');
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // Any other first byte is read as an integer, so negative numbers and fractions in skipped
        // values give up too.
        default: {
            qint64 ignored;
            return integer(ignored);
        }
        }
    }
    bool text(bool &seen, QString &into)
    {
        QByteArrayView content;
        if (std::exchange(seen, true) || !string(content))
            return false;
        // Latin-1 decoding is exact here because string admits only printable ASCII.
        into = QString::fromLatin1(content);
        return true;
    }
    bool fileEntry(FileEntry &entry)
    {
        bool id = false, name = false, size = false, mime = false;
        if (!eat('{'))
            return false;
        if (eat('}'))
            return false; // no id: the full reader says so
        do {
            QByteArrayView key;
            if (!string(key) || !eat(':'))
                return false;
            if (key == "id") {
                if (!text(id, entry.id))
                    return false;
            } else if (key == "name") {
                if (!text(name, entry.name))
                    return false;
            } else if (key == "size") {
                if (std::exchange(size, true) || !integer(entry.size))
                    return false;
            } else if (key == "mime") {
                // null is tried first; on a string it fails having passed only whitespace, and the
                // text branch then reads the string.
                if (literal("null")) {
                    // Each mime form marks mime as seen, so null followed by a string, or the
                    // reverse, gives up as a repeat.
                    if (std::exchange(mime, true))
                        return false;
                    entry.mime.reset();
                } else {
                    QString value;
                    if (!text(mime, value))
                        return false;
                    entry.mime = std::move(value);
                }
            } else if (!skip(1)) {
                return false;
            }
        } while (eat(','));
        // id, name and size must each appear once; mime is optional and stays unset when absent.
        return eat('}') && id && name && size;
    }

    const char *_p;
    const char *_end;
};

} // namespace

std::optional<PrepareRequest> PrepareRequest::fromJsonText(const QByteArray &utf8)
{
    // The quick reader's result is used whenever it succeeds; nullopt from it only means the full
    // reader runs.
    if (std::optional<PrepareRequest> quick = QuickPrepareReader(utf8).read())
        return quick;
    const std::optional<QJsonObject> document = json::parseObject(utf8);
    // Only unparsable text or a non-object document gives nullopt; a wrong shape throws
    // FormatError from fromJson.
    if (!document)
        return std::nullopt;
    return fromJson(*document);
}

std::optional<QString> PrepareResponse::tokenFor(const QString &fileId) const
{
    for (const auto &[id, token] : fileTokens)
        if (id == fileId)
            return token;
    return std::nullopt;
}

QByteArray PrepareResponse::toJson() const
{
    JsonWriter w;
    w.beginObject().key(QStringLiteral("sessionId")).value(sessionId)
        .key(QStringLiteral("fileTokens")).beginObject();
    for (const auto &[id, token] : fileTokens)
        w.key(id).value(token);
    w.endObject().endObject();
    return w.take();
}

PrepareResponse PrepareResponse::fromJson(const QJsonObject &o)
{
    PrepareResponse r;
    r.sessionId = json::requiredString(o, QStringLiteral("sessionId"));
    const QJsonValue tokens = o.value(QStringLiteral("fileTokens"));
    if (!tokens.isObject())
        json::typeError(QStringLiteral("fileTokens"), "object", tokens);
    const QJsonObject map = tokens.toObject();
    // QJsonObject iterates in sorted key order, so fileTokens comes back sorted by file id, not in
    // the order sent.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            json::typeError(QStringLiteral("fileTokens.") + it.key(), "string", it.value());
        r.fileTokens.append({it.key(), it.value().toString()});
    }
    return r;
}

} // namespace lk
