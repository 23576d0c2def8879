#include "https_server.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace lk::test {

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

HttpsServer::HttpsServer()
{
    // The server's own complaints (refused handshakes) show up in the test's output.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

HttpsServer::~HttpsServer()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(3000);
    }
}

bool HttpsServer::_run(const QStringList &arguments, const QString &what)
{
    QProcess tool;
    tool.setWorkingDirectory(_dir.path());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(3000);
        }
        _error = QStringLiteral("openssl (%1) failed: %2 %3")
                     .arg(what, tool.errorString(), QString::fromLocal8Bit(tool.readAll()));
        return false;
    }
    return true;
}

bool HttpsServer::_makeCertificates()
{
    const QString d = _dir.path() + QLatin1Char('/');
    const bool written =
        writeFile(d + QStringLiteral("ca.cnf"),
                  "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n"
                  "[dn]\nCN = Duzi test authority\n"
                  "[ext]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                  "subjectKeyIdentifier = hash\n")
        && writeFile(d + QStringLiteral("server.cnf"),
                     "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = 127.0.0.1\n")
        && writeFile(d + QStringLiteral("server_ext.cnf"),
                     "basicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                     "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1\n"
                     "authorityKeyIdentifier = keyid\n");
    if (!written) {
        _error = QStringLiteral("cannot write the certificate settings in ") + _dir.path();
        return false;
    }
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!_run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                  + QStringList{QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-days"),
                                QStringLiteral("2"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                QStringLiteral("-out"), QStringLiteral("ca.crt")},
              QStringLiteral("authority"))
        || !_run(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ecKey
                     + QStringList{QStringLiteral("-config"), QStringLiteral("server.cnf"), QStringLiteral("-keyout"),
                                   QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr")},
                 QStringLiteral("server request"))
        || !_run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-extfile"), QStringLiteral("server_ext.cnf"), QStringLiteral("-out"),
                  QStringLiteral("server.crt")},
                 QStringLiteral("server certificate")))
        return false;
    _ca = QSslCertificate::fromPath(d + QStringLiteral("ca.crt"));
    if (_ca.isEmpty()) {
        _error = QStringLiteral("the authority's certificate does not load");
        return false;
    }
    return true;
}

bool HttpsServer::start()
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!_makeCertificates())
        return false;
    _writeRoutes();

    // The distribution's interpreter first: version-manager shims on PATH add a second
    // of start-up to every test.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        _error = QStringLiteral("python3 not found");
        return false;
    }
    const QString d = _dir.path() + QLatin1Char('/');
    _process.start(python, {QStringLiteral(LK_SOURCE_DIR "/tests/support/https_server.py"),
                            QStringLiteral("--cert"), d + QStringLiteral("server.crt"),
                            QStringLiteral("--key"), d + QStringLiteral("server.key"),
                            QStringLiteral("--routes"), d + QStringLiteral("routes.json"),
                            QStringLiteral("--log"), d + QStringLiteral("requests.log")});
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    while (!output.contains('\n') && !deadline.hasExpired() && _process.state() != QProcess::NotRunning) {
        _process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += _process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        _error = QStringLiteral("the server did not start: ") + _process.errorString() + QLatin1Char(' ')
                 + QString::fromLocal8Bit(output);
        return false;
    }
    _port = quint16(line.mid(5).toUInt());
    return _port != 0;
}

QUrl HttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(_port).arg(path));
}

void HttpsServer::setResponse(const QString &path, const Response &response)
{
    QJsonArray headers;
    for (const auto &[name, value] : response.headers)
        headers.append(QJsonArray{name, value});
    _routes.insert(path, QJsonObject{{QStringLiteral("status"), response.status},
                                     {QStringLiteral("headers"), headers},
                                     {QStringLiteral("body_b64"), QString::fromLatin1(response.body.toBase64())},
                                     {QStringLiteral("delay_ms"), response.delayMs}});
    _writeRoutes();
}

void HttpsServer::setBody(const QString &path, const QByteArray &body)
{
    setResponse(path, {200, body, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, 0});
}

void HttpsServer::setRedirect(const QString &path, const QString &location, int status)
{
    setResponse(path, {status, {}, {{QStringLiteral("Location"), location}}, 0});
}

void HttpsServer::clearRoutes()
{
    _routes = {};
    _writeRoutes();
}

void HttpsServer::_writeRoutes()
{
    // Replaced in one rename, so the server never reads half a table.
    if (!writeFile(_dir.filePath(QStringLiteral("routes.json")), QJsonDocument(_routes).toJson()))
        qFatal("cannot write the test server's routes");
}

QStringList HttpsServer::requests() const
{
    QFile log(_dir.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void HttpsServer::clearRequests()
{
    QFile::remove(_dir.filePath(QStringLiteral("requests.log")));
}

} // namespace lk::test
