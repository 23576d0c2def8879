#pragma once
// How display names become one DNS label and how TXT attributes become strings, both
// ways. A label is opaque bytes of at most 63; TXT strings are "key=value" of at most
// 255 bytes each.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace lk::mdns {

using TxtAttributes = QList<std::pair<QString, QString>>;

inline const QString kFallbackInstanceName = QStringLiteral("Larkspire Duzi");

// The UTF-8 of `text` cut to at most `maxBytes` at a grapheme boundary (falling back to
// a code-point boundary when a single grapheme is larger).
QByteArray truncateUtf8(const QString &text, int maxBytes);
// NFC, control characters as spaces, trimmed, the fallback name when nothing is left,
// then cut to one label.
QByteArray instanceLabel(const QString &displayName);
// The label for the n-th name (n >= 2): the base shortened so that " (n)" still fits.
QByteArray renamedInstanceLabel(const QString &displayName, int n);
// Label bytes as text for display.
QString labelText(const QByteArray &label);

// "key=value" strings, in order, each cut to 255 bytes.
QList<QByteArray> encodeTxt(const TxtAttributes &attributes);
// Splits at the first "="; a bare key (a boolean flag) gives an empty value; a repeated key
// (case-insensitive) keeps its first value; a string starting with "=" is ignored.
TxtAttributes decodeTxt(const QList<QByteArray> &strings);

} // namespace lk::mdns
