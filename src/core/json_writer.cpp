#include "core/json_writer.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lk {

void JsonWriter::_separator()
{
    if (_needComma)
        _out.append(',');
}

JsonWriter &JsonWriter::beginObject()
{
    _separator();
    _out.append('{');
    _needComma = false;
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    _out.append('}');
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    _separator();
    _out.append('[');
    _needComma = false;
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    _out.append(']');
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::key(const QString &name)
{
    _separator();
    appendString(_out, name);
    _out.append(':');
    _needComma = false;
    return *this;
}

JsonWriter &JsonWriter::value(const QString &text)
{
    _separator();
    appendString(_out, text);
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    _separator();
    _out.append(QByteArray::number(number));
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    _separator();
    _out.append(flag ? "true" : "false");
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::null()
{
    _separator();
    _out.append("null");
    _needComma = true;
    return *this;
}

JsonWriter &JsonWriter::value(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return null();
    case QJsonValue::Bool:
        return value(json.toBool());
    case QJsonValue::String:
        return value(json.toString());
    case QJsonValue::Double: {
        _separator();
        // Wrap in an array so QJsonDocument writes the number exactly as Qt would.
        QByteArray a = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        _out.append(a.mid(1, a.size() - 2));
        _needComma = true;
        return *this;
    }
    case QJsonValue::Array:
        _separator();
        _out.append(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
        _needComma = true;
        return *this;
    case QJsonValue::Object:
        _separator();
        _out.append(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        _needComma = true;
        return *this;
    }
    return *this;
}

// Writes the escaped form of an ASCII or UTF-8 byte at `out`, which has room for six bytes;
// returns the end of what it wrote.
static char *writeEscaped(char *out, char c)
{
    static const char hex[] = "0123456789abcdef";
    const auto u = static_cast<unsigned char>(c);
    const char *escape = nullptr;
    switch (c) {
    case '"': escape = "\\\""; break;
    case '\\': escape = "\\\\"; break;
    case '\n': escape = "\\n"; break;
    case '\r': escape = "\\r"; break;
    case '\t': escape = "\\t"; break;
    case '\b': escape = "\\b"; break;
    case '\f': escape = "\\f"; break;
    default:
        if (u < 0x20) {
            *out++ = '\\', *out++ = 'u', *out++ = '0', *out++ = '0';
            *out++ = hex[u >> 4], *out++ = hex[u & 15];
        } else {
            *out++ = c;
        }
        return out;
    }
    *out++ = escape[0], *out++ = escape[1];
    return out;
}

void JsonWriter::appendString(QByteArray &out, const QString &text)
{
    // Written through a pointer into room made once (six bytes per byte at most): a large
    // document is a few hundred thousand strings. ASCII comes straight from the UTF-16
    // text (ids, tokens, most names); the rest goes through UTF-8.
    const QStringView view(text);
    qsizetype ascii = 0;
    while (ascii < view.size() && view[ascii].unicode() < 0x80)
        ++ascii;
    const QByteArray rest = ascii < view.size() ? view.sliced(ascii).toUtf8() : QByteArray();
    const qsizetype start = out.size();
    out.resize(start + 6 * (ascii + rest.size()) + 2); // grows geometrically, like append
    char *at = out.data() + start;
    *at++ = '"';
    for (qsizetype i = 0; i < ascii; ++i)
        at = writeEscaped(at, char(view[i].unicode()));
    for (const char c : rest)
        at = writeEscaped(at, c);
    *at++ = '"';
    out.truncate(at - out.constData());
}

} // namespace lk
