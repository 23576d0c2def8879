#include "transfer/http/http_response.h"
#include <QDateTime>
#include <QLocale>
#include <ctime>
#include <http_parser.h>

namespace lk::http {

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

HttpResponse HttpResponse::text(int status, const QByteArray &body)
{
    return HttpResponse{status, body, {}};
}

HttpResponse HttpResponse::plain(int status, const QByteArray &body)
{
    return HttpResponse{status, body, QByteArrayLiteral("text/plain")};
}

HttpResponse HttpResponse::json(int status, const QByteArray &utf8)
{
    return HttpResponse{status, utf8,
                        isAscii(utf8) ? QByteArrayLiteral("application/json")
                                      : QByteArrayLiteral("application/json; charset=utf-8")};
}

HttpResponse HttpResponse::anyText(int status, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8))
        return HttpResponse{status, utf8, {}};
    return HttpResponse{status, utf8, QByteArrayLiteral("application/octet-stream; charset=utf-8")};
}

QByteArray httpDate()
{
    // Formatting a date costs more than a whole small answer; once a second is enough.
    thread_local std::time_t cachedSecond = 0;
    thread_local QByteArray cached;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond || cached.isEmpty()) {
        cachedSecond = now;
        cached = QLocale::c()
                     .toString(QDateTime::fromSecsSinceEpoch(now, Qt::UTC),
                               QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                     .toLatin1();
    }
    return cached;
}

QByteArray HttpResponse::serialize(bool head, const QByteArray &connection) const
{
    const char *reason = http_status_str(static_cast<http_status>(status));
    QByteArray out;
    out.reserve(160 + contentType.size() + (head ? 0 : body.size()));
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reason;
    out += "\r\ncontent-length: ";
    out += QByteArray::number(head ? 0 : body.size());
    if (!contentType.isEmpty()) {
        out += "\r\ncontent-type: ";
        out += contentType;
    }
    out += "\r\ndate: ";
    out += httpDate();
    out += "\r\nX-Powered-By: ";
    out += kPoweredBy;
    if (!connection.isEmpty()) {
        out += "\r\nconnection: ";
        out += connection;
    }
    out += "\r\n\r\n";
    if (!head)
        out += body;
    return out;
}

} // namespace lk::http
