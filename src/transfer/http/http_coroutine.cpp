#include "transfer/http/http_coroutine.h"
#include "core/logging.h"
#include <cstdio>

namespace lk::http {

namespace {

QCoro::Task<void> runRoute(CoroutineHandler handler, HttpRequestPtr request)
{
    HttpResponse response;
    try {
        response = co_await handler(request);
    } catch (const std::exception &error) {
        logRouteFailure(*request, errorText(error));
        response = HttpResponse::plain(500, QByteArrayLiteral("Internal Server Error"));
    } catch (...) {
        logRouteFailure(*request, QStringLiteral("unknown failure"));
        response = HttpResponse::plain(500, QByteArrayLiteral("Internal Server Error"));
    }
    request->respond(std::move(response));
}

} // namespace

HttpRouter::Handler coroutineRoute(CoroutineHandler handler)
{
    return [handler = std::move(handler)](const HttpRequestPtr &request) { runRoute(handler, request); };
}

std::optional<QByteArray> BodyChunkAwaiter::await_resume()
{
    if (_request->bodyFailed())
        throw HttpBodyError(_request->bodyError());
    return _request->takeChunk();
}

std::optional<HttpRequest::BodyPiece> BodyPieceAwaiter::await_resume()
{
    if (_request->bodyFailed())
        throw HttpBodyError(_request->bodyError());
    return _request->takePiece();
}

QCoro::Task<QByteArray> readWholeBody(HttpRequestPtr request, qint64 maxBytes)
{
    if (const auto declared = request->contentLength(); declared && *declared > quint64(maxBytes))
        throw PayloadTooLarge(QStringLiteral("payload too large"));
    QByteArray body;
    while (std::optional<QByteArray> chunk = co_await nextBodyChunk(request)) {
        if (body.size() + chunk->size() > maxBytes)
            throw PayloadTooLarge(QStringLiteral("payload too large"));
        if (body.isEmpty())
            body = std::move(*chunk);
        else
            body += *chunk;
    }
    co_return body;
}

void logRouteFailure(const HttpRequest &request, const QString &failure)
{
    qCWarning(lcHttp).noquote() << "request failed:" << request.method() << request.path() + QLatin1String(":")
                                << failure;
}

} // namespace lk::http
