#pragma once
// Routes a request by method and exact, case-sensitive path (the query plays no part).
// A GET route also answers HEAD; everything else is 404 "Route not found".
#include "transfer/http/http_request.h"
#include <QHash>
#include <functional>

namespace lk::http {

class HttpRouter {
public:
    using Handler = std::function<void(const HttpRequestPtr &)>;

    void add(const QByteArray &method, const QString &path, Handler handler);
    void handle(const HttpRequestPtr &request) const;
    // The handler for a method and path, or null.
    const Handler *find(const QByteArray &method, const QString &path) const;

private:
    QHash<QString, QHash<QByteArray, Handler>> _routes;
};

} // namespace lk::http
