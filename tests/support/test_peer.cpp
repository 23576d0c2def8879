#include "test_peer.h"

namespace lk::test {

QString formDecode(QByteArray value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' ')));
}

const http_parser_settings TestPeer::s_settings = [] {
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_message_begin = [](http_parser *p) {
        Connection *c = conn(p);
        c->url.clear();
        c->current = int(c->peer->seen.size());
        c->peer->seen.append(Seen{c->number, {}, {}, {}, 0, {}, false, -1});
        return 0;
    };
    s.on_url = [](http_parser *p, const char *at, size_t n) {
        conn(p)->url.append(at, qsizetype(n));
        return 0;
    };
    s.on_header_field = [](http_parser *p, const char *at, size_t n) {
        Connection *c = conn(p);
        if (c->inValue)
            c->peer->_headerDone(c);
        c->field.append(at, qsizetype(n));
        return 0;
    };
    s.on_header_value = [](http_parser *p, const char *at, size_t n) {
        Connection *c = conn(p);
        c->inValue = true;
        c->value.append(at, qsizetype(n));
        return 0;
    };
    s.on_headers_complete = [](http_parser *p) { return conn(p)->peer->_onHead(conn(p)) ? 0 : 1; };
    s.on_body = [](http_parser *p, const char *at, size_t n) {
        Connection *c = conn(p);
        Seen &seen = c->peer->seen[c->current];
        seen.bodySize += qint64(n);
        if (c->peer->keepBodies || seen.path == lk::kPreparePath)
            seen.body.append(at, qsizetype(n));
        Q_EMIT c->peer->bodyReceived(c->current, seen.bodySize);
        return 0;
    };
    s.on_message_complete = [](http_parser *p) {
        conn(p)->peer->_onComplete(conn(p));
        return 0;
    };
    return s;
}();

} // namespace lk::test
