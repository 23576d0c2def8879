#pragma once
// An answer of the HTTP layer and its wire form. Every answer carries a content length,
// a date and the name of our server framework; the content type is set only where the
// protocol asks for one.
#include <QByteArray>
#include <QString>

namespace lk::http {

inline constexpr char kPoweredBy[] = "Larkspire Duzi";

struct HttpResponse {
    int status = 200;
    QByteArray body;
    // Empty: no content-type header.
    QByteArray contentType;

    // A short ASCII text, sent without a content type ("ok", "Route not found", ...).
    static HttpResponse text(int status, const QByteArray &body);
    // A generic text with the content type "text/plain" ("Bad Request", ...).
    static HttpResponse plain(int status, const QByteArray &body);
    // A JSON document; "; charset=utf-8" is added when it holds non-ASCII bytes.
    static HttpResponse json(int status, const QByteArray &utf8);
    // A text that may hold any character: bare when ASCII, otherwise UTF-8 with the
    // content type "application/octet-stream; charset=utf-8".
    static HttpResponse anyText(int status, const QString &text);

    // The wire form. `head`: no body and a content length of 0. `connection`: the value
    // of a "connection" header, none when empty.
    QByteArray serialize(bool head, const QByteArray &connection) const;
};

bool isAscii(const QByteArray &bytes);
// The current time in the form of the "date" header, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate();

} // namespace lk::http
