#pragma once
// A small JSON writer that keeps members in the order they are written (QJsonObject
// sorts its keys), for documents whose member order is part of the protocol.
#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace lk {

class JsonWriter {
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(const QString &name);
    JsonWriter &value(const QString &text);
    JsonWriter &value(qint64 number);
    JsonWriter &value(bool flag);
    JsonWriter &null();
    // Any QJsonValue (objects written with their keys sorted).
    JsonWriter &value(const QJsonValue &json);
    const QByteArray &bytes() const { return _out; }
    QByteArray take() { return std::move(_out); }

    static void appendString(QByteArray &out, const QString &text);

private:
    void _separator();
    QByteArray _out;
    bool _needComma = false;
};

} // namespace lk
