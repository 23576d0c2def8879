#include "transfer/http/http_router.h"

namespace lk::http {

void HttpRouter::add(const QByteArray &method, const QString &path, Handler handler)
{
    _routes[path][method] = std::move(handler);
}

const HttpRouter::Handler *HttpRouter::find(const QByteArray &method, const QString &path) const
{
    const auto byPath = _routes.constFind(path);
    if (byPath == _routes.constEnd())
        return nullptr;
    auto it = byPath->constFind(method);
    if (it == byPath->constEnd() && method == "HEAD")
        it = byPath->constFind(QByteArrayLiteral("GET"));
    return it == byPath->constEnd() ? nullptr : &*it;
}

void HttpRouter::handle(const HttpRequestPtr &request) const
{
    if (const Handler *handler = find(request->method(), request->path()))
        (*handler)(request);
    else
        request->respond(HttpResponse::text(404, QByteArrayLiteral("Route not found")));
}

} // namespace lk::http
