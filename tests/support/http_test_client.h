#pragma once
// Real HTTP clients for tests of the receive side: curl run as a process (without
// blocking the event loop the server under test runs on) and a raw TCP exchange for
// bytes no well-behaved client would send.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace lk::test {

struct HttpReply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
};

// Parses every answer in `bytes` (1xx interim answers skipped); bodies by content length.
QList<HttpReply> parseReplies(const QByteArray &bytes);

struct CurlResult {
    int exitCode = -1;
    QList<HttpReply> replies;
    QByteArray stdErr;
    // The last (usually only) answer.
    const HttpReply &reply() const;
};

// A curl run in progress; collect() waits for it on the event loop.
class CurlRun {
public:
    // Runs curl with `-s -S -i` followed by `args`.
    explicit CurlRun(const QStringList &args);
    ~CurlRun();
    CurlResult collect(int timeoutMs = 15000);
    QProcess &process() { return *_process; }

private:
    std::unique_ptr<QProcess> _process;
};

CurlResult curl(const QStringList &args, int timeoutMs = 15000);

// Connects to 127.0.0.1:port, sends `request`, and gives everything received until the
// server closes the connection or `timeoutMs` passes. `closed` tells which.
QByteArray rawExchange(quint16 port, const QByteArray &request, int timeoutMs = 5000, bool *closed = nullptr);

} // namespace lk::test
