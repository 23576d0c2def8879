#pragma once
// A real HTTPS server on 127.0.0.1 for tests of HTTPS clients: a small Python server
// (https_server.py) started as a child process, with a certificate for 127.0.0.1 signed
// by a certificate authority made for this run with the openssl tool. Only a client that
// is told to trust caCertificates() accepts it. Responses come from a route table the
// test changes at will; every request line that reaches the server is recorded.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <utility>

namespace lk::test {

class HttpsServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QString, QString>> headers;
        // Wait this long after reading the request before answering anything.
        int delayMs = 0;
    };

    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;

    // Makes the certificates and starts the server; on failure returns false and
    // errorString() says why.
    bool start();
    QString errorString() const { return _error; }

    quint16 port() const { return _port; }
    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path) const;
    // The authority that signed the server's certificate.
    QList<QSslCertificate> caCertificates() const { return _ca; }

    void setResponse(const QString &path, const Response &response);
    // 200 with a JSON content type and `body` as it is.
    void setBody(const QString &path, const QByteArray &body);
    void setRedirect(const QString &path, const QString &location, int status = 302);
    void clearRoutes();

    // "GET /path" for every request received so far, oldest first.
    QStringList requests() const;
    void clearRequests();

private:
    bool _run(const QStringList &arguments, const QString &what);
    bool _makeCertificates();
    void _writeRoutes();

    QTemporaryDir _dir;
    QProcess _process;
    QJsonObject _routes;
    QList<QSslCertificate> _ca;
    QString _error;
    quint16 _port = 0;
};

} // namespace lk::test
