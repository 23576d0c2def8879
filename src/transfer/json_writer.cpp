#include "transfer/json_writer.h"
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

void JsonWriter::appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 15]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

} // namespace lk
