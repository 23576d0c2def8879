#pragma once
// Coroutine side of the HTTP layer: routes written as QCoro coroutines that return their
// answer, and awaiting a request body chunk by chunk. A failure that escapes a route is
// answered with 500 "Internal Server Error" and written to the error output.
#include "core/errors.h"
#include "transfer/http/http_request.h"
#include "transfer/http/http_router.h"
#include <coroutine>
#include <qcorotask.h>

namespace lk::http {

// The body could not be received (the connection broke or the body was malformed).
class HttpBodyError : public Error {
public:
    using Error::Error;
};

// The body is longer than the route accepts.
class PayloadTooLarge : public Error {
public:
    using Error::Error;
};

using CoroutineHandler = std::function<QCoro::Task<HttpResponse>(HttpRequestPtr)>;

// A router handler that runs `handler` and sends what it returns.
HttpRouter::Handler coroutineRoute(CoroutineHandler handler);

// co_await nextBodyChunk(request): the next chunk, nullopt at the end of the body;
// throws HttpBodyError when the body failed.
class BodyChunkAwaiter {
public:
    explicit BodyChunkAwaiter(HttpRequestPtr request) : _request(std::move(request)) {}
    bool await_ready() const noexcept { return _request->bodyReady(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _request->setBodyListener([handle] { handle.resume(); });
    }
    std::optional<QByteArray> await_resume();

private:
    HttpRequestPtr _request;
};
inline BodyChunkAwaiter nextBodyChunk(HttpRequestPtr request) { return BodyChunkAwaiter(std::move(request)); }

// co_await nextBodyPiece(request): the same for a route that set a body pipe.
class BodyPieceAwaiter {
public:
    explicit BodyPieceAwaiter(HttpRequestPtr request) : _request(std::move(request)) {}
    bool await_ready() const noexcept { return _request->bodyReady(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _request->setBodyListener([handle] { handle.resume(); });
    }
    std::optional<HttpRequest::BodyPiece> await_resume();

private:
    HttpRequestPtr _request;
};
inline BodyPieceAwaiter nextBodyPiece(HttpRequestPtr request) { return BodyPieceAwaiter(std::move(request)); }

// The whole body; throws PayloadTooLarge beyond `maxBytes` (checked before anything is
// kept when the length is declared) and HttpBodyError.
QCoro::Task<QByteArray> readWholeBody(HttpRequestPtr request, qint64 maxBytes);

// Writes a route failure to the error output: method, path without query, the failure.
void logRouteFailure(const HttpRequest &request, const QString &failure);

} // namespace lk::http
