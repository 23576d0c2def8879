// Receive-side benchmark: the real ReceiveServer on loopback, fed by curl in its own
// process, with one large upload and many small uploads on one kept-alive connection.
// Prints throughput, requests per second, the server's peak memory above its idle figure
// and the longest stall of its event loop (seen by a 10 ms timer).
//
//   bench_receive_server [--dir FOLDER] [--source FILE | --big-mib 2048]
//                        [--small-count 2000] [--small-bytes 4096] [--log]
//
// FOLDER receives the files (default: a temporary folder). FILE is the large file to
// send; without it a sparse file of --big-mib is made (reading a fresh sparse file costs
// curl more than sending it: give a file that is in the page cache for fair figures).
// The request log is dropped unless --log is given. Results go to standard error.
#include "core/identity.h"
#include "core/protocol.h"
#include "transfer/receive_server.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <sys/resource.h>
#include <qcorotask.h>

using namespace lk;

namespace {

// Page faults and context switches of this process so far.
QByteArray faultsAndSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return QByteArray::number(usage.ru_minflt) + " faults, " + QByteArray::number(usage.ru_nvcsw) + "+"
        + QByteArray::number(usage.ru_nivcsw) + " switches";
}

// CPU time used by this process (all its threads, not curl), in seconds.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Watches the event loop with a 10 ms timer: the longest gap between two ticks, and the
// highest resident memory seen.
class Monitor {
public:
    Monitor()
    {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _maxGapNs = qMax(_maxGapNs, now - _last);
            _last = now;
            _peakKb = qMax(_peakKb, rssKb());
        });
    }
    void start()
    {
        _clock.start();
        _last = 0;
        _maxGapNs = 0;
        _peakKb = rssKb();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    double maxStallMs() const { return double(_maxGapNs) / 1e6 - 10.0; }
    qint64 peakKb() const { return _peakKb; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _maxGapNs = 0;
    qint64 _peakKb = 0;
};

// Runs curl to the end and gives its output. The output goes through a file, so that
// reading it does not wake the server's event loop once per answer.
QByteArray runCurl(const QStringList &args, double *seconds = nullptr)
{
    QTemporaryDir outputDir;
    const QString output = outputDir.filePath(QStringLiteral("out"));
    QProcess curl;
    curl.setStandardOutputFile(output);
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + args);
    loop.exec();
    if (seconds)
        *seconds = double(timer.nsecsElapsed()) / 1e9;
    if (curl.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PrepareResponse offer(int port, const QList<FileEntry> &files, const QString &scratch)
{
    PrepareRequest request;
    request.sender = QJsonObject{{QStringLiteral("id"), QStringLiteral("bench-sender")}};
    request.files = files;
    const QString path = scratch + QStringLiteral("/offer.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(request.toJson());
    file.close();
    const QByteArray answer = runCurl({QStringLiteral("--data-binary"), QLatin1Char('@') + path,
                                       QStringLiteral("http://127.0.0.1:%1/api/lk/v1/prepare").arg(port)});
    return PrepareResponse::fromJson(json::parseObject(answer).value_or(QJsonObject()));
}

QString uploadUrl(int port, const PrepareResponse &session, const QString &fileId)
{
    return QStringLiteral("http://127.0.0.1:%1/api/lk/v1/upload?sessionId=%2&fileId=%3&token=%4")
        .arg(port)
        .arg(session.sessionId, fileId, *session.tokenFor(fileId));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString source = option(QStringLiteral("--source"), QString());
    const qint64 bigBytes = source.isEmpty()
        ? option(QStringLiteral("--big-mib"), QStringLiteral("2048")).toLongLong() * 1024 * 1024
        : QFileInfo(source).size();
    const int smallCount = option(QStringLiteral("--small-count"), QStringLiteral("2000")).toInt();
    const qint64 smallBytes = option(QStringLiteral("--small-bytes"), QStringLiteral("4096")).toLongLong();
    if (!args.contains(QStringLiteral("--log")))
        std::freopen("/dev/null", "w", stdout);

    QTemporaryDir scratch;
    QTemporaryDir defaultTarget;
    ReceiveServer::Options options;
    options.preferredPort = 0;
    options.bindAddress = QHostAddress::LocalHost;
    options.downloadsDir = option(QStringLiteral("--dir"), defaultTarget.path());
    auto identity = std::make_shared<Identity>(QStringLiteral("bench-receiver"), QStringLiteral("Bench"), nullptr);
    ReceiveServer server(
        identity,
        [](LkDevice, QList<FileEntry>, std::shared_ptr<CancelToken>) -> QCoro::Task<PrepareDecision> { co_return PrepareDecision::accept; },
        [](const TransferSession &) {}, [](const QString &, const QString &, qint64, qint64) {}, options);
    int port = 0;
    {
        auto task = server.start();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        port = server.port();
    }
    runCurl({QStringLiteral("http://127.0.0.1:%1/api/lk/v1/info").arg(port)});
    const qint64 idleKb = rssKb();
    Monitor monitor;

    // One large file, streamed by curl from a sparse file (reads cost nothing).
    const QString big = source.isEmpty() ? scratch.filePath(QStringLiteral("big.bin")) : source;
    if (source.isEmpty()) {
        QFile file(big);
        file.open(QIODevice::WriteOnly);
        file.resize(bigBytes);
    }
    FileEntry bigEntry;
    bigEntry.id = QStringLiteral("big");
    bigEntry.name = QStringLiteral("big.bin");
    bigEntry.size = bigBytes;
    const PrepareResponse bigSession = offer(port, {bigEntry}, scratch.path());
    double seconds = 0;
    double cpu = cpuSeconds();
    if (qEnvironmentVariableIsSet("LK_BENCH_VERBOSE"))
        std::fprintf(stderr, "before large file: %s\n", faultsAndSwitches().constData());
    monitor.start();
    const QByteArray bigAnswer = runCurl({QStringLiteral("-T"), big, QStringLiteral("-X"), QStringLiteral("POST"),
                                          QStringLiteral("-H"), QStringLiteral("content-type: application/octet-stream"),
                                          uploadUrl(port, bigSession, QStringLiteral("big"))},
                                         &seconds);
    monitor.stop();
    cpu = cpuSeconds() - cpu;
    if (qEnvironmentVariableIsSet("LK_BENCH_VERBOSE"))
        std::fprintf(stderr, "after large file: %s\n", faultsAndSwitches().constData());
    std::fprintf(stderr, "large file: %lld MiB in %.2f s = %.0f MB/s (answer %s); server CPU %.2f s; peak memory +%.1f MiB; longest loop stall %.1f ms\n",
                 bigBytes >> 20, seconds, double(bigBytes) / seconds / 1e6, bigAnswer.constData(), cpu,
                 double(monitor.peakKb() - idleKb) / 1024.0, monitor.maxStallMs());
    QDir(options.downloadsDir + QStringLiteral("/Larkspire Duzi")).removeRecursively();

    // Many small files in one offer, one curl process, one kept-alive connection.
    const QString small = scratch.filePath(QStringLiteral("small.bin"));
    {
        QFile file(small);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(smallBytes, 's'));
    }
    QList<FileEntry> entries;
    for (int i = 0; i < smallCount; ++i) {
        FileEntry entry;
        entry.id = QStringLiteral("f%1").arg(i);
        entry.name = QStringLiteral("small-%1.bin").arg(i);
        entry.size = smallBytes;
        entries.append(entry);
    }
    const PrepareResponse smallSession = offer(port, entries, scratch.path());
    QByteArray config = "data-binary = \"@" + small.toUtf8() + "\"\nwrite-out = \"%{http_code} %{num_connects}\\n\"\n";
    for (const FileEntry &entry : entries)
        config += "url = \"" + uploadUrl(port, smallSession, entry.id).toUtf8() + "\"\n";
    const QString configPath = scratch.filePath(QStringLiteral("small.curl"));
    {
        QFile file(configPath);
        file.open(QIODevice::WriteOnly);
        file.write(config);
    }
    cpu = cpuSeconds();
    monitor.start();
    const QByteArray smallAnswers = runCurl({QStringLiteral("-K"), configPath}, &seconds);
    monitor.stop();
    cpu = cpuSeconds() - cpu;
    const int ok = int(smallAnswers.count("200 "));
    const int connects = int(smallAnswers.count(" 1\n"));
    std::fprintf(stderr, "small files: %d x %lld B in %.2f s = %.0f requests/s (%d answered 200, %d connection(s)); "
                         "server CPU %.2f s; peak memory +%.1f MiB; longest loop stall %.1f ms\n",
                 smallCount, smallBytes, seconds, smallCount / seconds, ok, connects, cpu,
                 double(monitor.peakKb() - idleKb) / 1024.0, monitor.maxStallMs());
    return 0;
}
