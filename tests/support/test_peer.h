#pragma once
// A small real HTTP peer on loopback that plays the receiving side for the send client's
// tests and benchmark: keep-alive, the three routes, a record of what it got, and a few
// ways of misbehaving on demand.
#include "core/protocol.h"
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <http_parser.h>

namespace lk::test {

// A query component decoded the standard form way ("+" a space, then percent-decoding).
QString formDecode(QByteArray value);

// One request as the peer saw it.
struct Seen {
    int connection = -1;
    QString path;
    QHash<QString, QString> query; // decoded the standard form way
    QHash<QByteArray, QByteArray> headers; // lower-case names
    qint64 bodySize = 0;
    QByteArray body; // kept when the peer keeps bodies
    bool complete = false; // the whole body arrived
    int uploadNumber = -1; // among the uploads the peer saw, from 0
};

// Speaks just enough HTTP/1.1 to play the receiving side: keep-alive, the three routes,
// and a few ways of misbehaving.
class TestPeer : public QObject {
    Q_OBJECT
public:
    enum class Prepare { accept, reject, hold, raw, garbage };
    struct Answer {
        int status = 200;
        QByteArray body;
        bool beforeBody = false; // answer as soon as the head is in, then ignore the body
    };

    Prepare prepare = Prepare::accept;
    int rawPrepareStatus = 200;        // the answer in Prepare::raw
    QByteArray rawPrepareAnswer;
    QString issuedSessionId = QStringLiteral("session 1/a+b&c=d é"); // form encoding must survive it
    QSet<int> withoutToken;            // offer positions left out of "fileTokens"
    QHash<int, Answer> uploadAnswers;  // by upload number, from 0
    int stallUpload = -1;              // stop reading once this upload's head is in
    bool closeAfterAnswer = false;     // close kept-alive connections without saying so
    bool dropReused = false;           // drop any request but the first of a connection unanswered
    QStringList dropped;               // the paths of the requests dropped so
    bool keepBodies = true;            // of uploads; offers are always kept

    QList<Seen> seen;
    int connections = 0;
    QStringList offeredIds;
    QHash<QString, QString> tokens; // file id -> token issued

    explicit TestPeer(QObject *parent = nullptr) : QObject(parent), _server(new QTcpServer(this))
    {
        connect(_server, &QTcpServer::newConnection, this, &TestPeer::_accept);
    }

    bool listen() { return _server->listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return _server->serverPort(); }
    lk::LkDevice device() const
    {
        lk::LkDevice d;
        d.id = QStringLiteral("peer");
        d.displayName = QStringLiteral("Peer");
        d.address = QStringLiteral("127.0.0.1");
        d.port = port();
        return d;
    }
    QList<Seen> to(const QString &path) const
    {
        QList<Seen> out;
        for (const Seen &s : seen)
            if (s.path == path)
                out.append(s);
        return out;
    }

Q_SIGNALS:
    void headReceived(int index, QString path);
    void bodyReceived(int index, qint64 total);

private:
    struct Connection {
        TestPeer *peer;
        int number;
        QTcpSocket *socket;
        http_parser parser;
        QByteArray url, field, value;
        bool inValue = false;
        int current = -1;
        int requests = 0;
        bool answered = false;
        bool stalled = false;
    };

    void _accept()
    {
        while (QTcpSocket *socket = _server->nextPendingConnection()) {
            auto *c = new Connection{this, connections++, socket, {}, {}, {}, {}};
            http_parser_init(&c->parser, HTTP_REQUEST);
            c->parser.data = c;
            connect(socket, &QTcpSocket::readyRead, this, [this, c] { _read(c); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, [c] { delete c; });
        }
    }

    void _read(Connection *c)
    {
        static thread_local QByteArray buffer(1 << 20, Qt::Uninitialized);
        while (!c->stalled) {
            const qint64 n = c->socket->read(buffer.data(), buffer.size());
            if (n <= 0)
                return;
            http_parser_execute(&c->parser, &s_settings, buffer.constData(), size_t(n));
            if (HTTP_PARSER_ERRNO(&c->parser) != HPE_OK) {
                c->socket->abort();
                return;
            }
        }
    }

    void _headerDone(Connection *c)
    {
        if (!c->field.isEmpty())
            seen[c->current].headers.insert(c->field.toLower(), c->value);
        c->field.clear();
        c->value.clear();
        c->inValue = false;
    }

    void _answer(Connection *c, int status, const QByteArray &body, const QByteArray &type = {})
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\ncontent-length: "
            + QByteArray::number(body.size()) + "\r\n";
        if (!type.isEmpty())
            out += "content-type: " + type + "\r\n";
        out += "\r\n" + body;
        c->socket->write(out);
        c->answered = true;
        if (closeAfterAnswer)
            c->socket->disconnectFromHost();
    }

    // False drops the connection.
    bool _onHead(Connection *c)
    {
        _headerDone(c);
        if (dropReused && c->requests++ > 0) {
            const qsizetype q = c->url.indexOf('?');
            dropped.append(QString::fromUtf8(q < 0 ? c->url : c->url.left(q)));
            return false;
        }
        Seen &s = seen[c->current];
        const QByteArray url = c->url;
        const qsizetype q = url.indexOf('?');
        s.path = QString::fromUtf8(url.left(q < 0 ? url.size() : q));
        if (q >= 0)
            for (const QByteArray &pair : url.mid(q + 1).split('&')) {
                const qsizetype eq = pair.indexOf('=');
                s.query.insert(formDecode(pair.left(eq)), eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
            }
        c->answered = false;
        if (s.path == lk::kUploadPath) {
            const int number = s.uploadNumber = _uploads++;
            if (uploadAnswers.contains(number) && uploadAnswers[number].beforeBody)
                _answer(c, uploadAnswers[number].status, uploadAnswers[number].body);
            if (number == stallUpload) {
                c->stalled = true;
                c->socket->setReadBufferSize(64 << 10);
            }
        }
        Q_EMIT headReceived(c->current, s.path);
        return true;
    }

    void _onComplete(Connection *c)
    {
        Seen &s = seen[c->current];
        s.complete = true;
        if (c->answered)
            return;
        if (s.path == lk::kPreparePath) {
            _onPrepare(c, s);
        } else if (s.path == lk::kUploadPath) {
            const int number = s.uploadNumber;
            if (uploadAnswers.contains(number))
                _answer(c, uploadAnswers[number].status, uploadAnswers[number].body);
            else if (tokens.value(s.query.value(QStringLiteral("fileId"))) == s.query.value(QStringLiteral("token"))
                     && s.query.value(QStringLiteral("sessionId")) == issuedSessionId)
                _answer(c, 200, "ok");
            else
                _answer(c, 403, "bad token");
        } else if (s.path == lk::kCancelPath) {
            _answer(c, 200, "ok");
        } else {
            _answer(c, 404, "Route not found");
        }
    }

    void _onPrepare(Connection *c, const Seen &s)
    {
        switch (prepare) {
        case Prepare::hold:
            return;
        case Prepare::reject:
            _answer(c, 403, "rejected");
            return;
        case Prepare::raw:
            _answer(c, rawPrepareStatus, rawPrepareAnswer, "application/json");
            return;
        case Prepare::garbage:
            c->socket->write("hello, this is not a status line\r\n\r\n");
            return;
        case Prepare::accept:
            break;
        }
        const auto files = QJsonDocument::fromJson(s.body).object().value(QStringLiteral("files")).toArray();
        QJsonObject issued;
        for (int i = 0; i < files.size(); ++i) {
            const QString id = files[i].toObject().value(QStringLiteral("id")).toString();
            offeredIds.append(id);
            if (withoutToken.contains(i))
                continue;
            tokens.insert(id, QStringLiteral("token %1/+&=").arg(i));
            issued.insert(id, tokens.value(id));
        }
        const QJsonObject answer{{QStringLiteral("sessionId"), issuedSessionId}, {QStringLiteral("fileTokens"), issued}};
        _answer(c, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json");
    }

    static Connection *conn(http_parser *p) { return static_cast<Connection *>(p->data); }
    static const http_parser_settings s_settings;

    QTcpServer *_server;
    int _uploads = 0;
};

} // namespace lk::test
