#include "http_test_client.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace lk::test {

QByteArray HttpReply::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool HttpReply::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &header : headers)
        if (header.first == lowerName)
            return true;
    return false;
}

QList<HttpReply> parseReplies(const QByteArray &bytes)
{
    QList<HttpReply> replies;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        const QList<QByteArray> lines = bytes.mid(at, headEnd - at).split('\n');
        HttpReply reply;
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        reply.status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                reply.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        at = headEnd + 4;
        if (reply.status >= 100 && reply.status < 200)
            continue;
        const qsizetype length = reply.header("content-length").toLongLong();
        reply.body = bytes.mid(at, length);
        at += length;
        replies.append(reply);
    }
    return replies;
}

const HttpReply &CurlResult::reply() const
{
    if (replies.isEmpty())
        throw std::runtime_error("curl got no answer: " + stdErr.toStdString());
    return replies.last();
}

CurlRun::CurlRun(const QStringList &args) : _process(std::make_unique<QProcess>())
{
    _process->start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-i")} + args);
}

CurlRun::~CurlRun()
{
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(2000);
    }
}

CurlResult CurlRun::collect(int timeoutMs)
{
    if (_process->state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (_process->state() != QProcess::NotRunning)
            loop.exec();
    }
    CurlResult result;
    if (_process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(2000);
        result.stdErr = "curl did not finish in time";
        return result;
    }
    result.exitCode = _process->exitCode();
    result.replies = parseReplies(_process->readAllStandardOutput());
    result.stdErr += _process->readAllStandardError();
    return result;
}

CurlResult curl(const QStringList &args, int timeoutMs)
{
    CurlRun run(args);
    return run.collect(timeoutMs);
}

QByteArray rawExchange(quint16 port, const QByteArray &request, int timeoutMs, bool *closed)
{
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        received += socket.readAll();
        ended = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) {
            ended = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    received += socket.readAll();
    if (closed)
        *closed = ended;
    return received;
}

} // namespace lk::test
