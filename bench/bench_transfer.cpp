// Transfer benchmark peer: one process receives (a ReceiveServer that accepts every
// offer), another sends (a SendClient). The receiver reports its idle and peak memory
// and the longest stall of its event loop, measured with a 10 ms timer; the sender
// reports throughput and the same stall figure with the send page's progress path
// attached (OutgoingProgress, its throttled updates counted). bench/transfer.sh runs both
// beside curl-to-nginx; bench/send_progress.sh measures the sender's stall alone.
#include "core/identity.h"
#include "core/transfer_session.h"
#include "core/preferences.h"
#include "transfer/outgoing_progress.h"
#include "transfer/send_client.h"
#include "transfer/receive_server.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace lk;

static qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

static int signalPipe[2];

// LK_BENCH_PLAIN_BODIES=1: bodies through this process (read and write) rather than moved
// inside the kernel, to compare the two paths in one build.
static bool bodiesInKernel()
{
    return qEnvironmentVariableIntValue("LK_BENCH_PLAIN_BODIES") == 0;
}

static int receive(const QStringList &args)
{
    const QString dir = args.value(0);
    const int port = args.value(1, QStringLiteral("0")).toInt();
    auto identity = std::make_shared<Identity>(newUuid(), QStringLiteral("bench receiver"), nullptr);
    ReceiveServer::Options options;
    options.preferredPort = port;
    options.bindAddress = QHostAddress::LocalHost;
    options.downloadsDir = dir;
    options.moveBodiesInKernel = bodiesInKernel();
    qint64 completed = 0;
    ReceiveServer server(
        identity,
        [](LkDevice, QList<FileEntry>, std::shared_ptr<CancelToken>) -> QCoro::Task<PrepareDecision> { co_return PrepareDecision::accept; },
        [&](const TransferSession &s) {
            if (s.status == TransferStatus::completed)
                ++completed;
        },
        [](const QString &, const QString &, qint64, qint64) {}, options);

    qint64 maxStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        maxStallMs = std::max(maxStallMs, sinceTick.restart() - 10);
    });

    qint64 idleKiB = 0;
    auto started = [&]() -> QCoro::Task<void> {
        const int p = co_await server.start();
        idleKiB = statusKiB("VmRSS:");
        sinceTick.start();
        ticker.start();
        fprintf(stderr, "READY %d\n", p);
    };
    auto task = started();

    // SIGTERM / SIGINT: print the figures and leave.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    std::signal(SIGTERM, [](int) { char c = 1; (void)!::write(signalPipe[0], &c, 1); });
    std::signal(SIGINT, [](int) { char c = 1; (void)!::write(signalPipe[0], &c, 1); });
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        fprintf(stderr, "RECEIVER idle_rss_kib=%lld peak_rss_kib=%lld max_stall_ms=%lld sessions_completed=%lld\n",
                idleKiB, statusKiB("VmHWM:"), maxStallMs, completed);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

static int send(const QStringList &args)
{
    const int port = args.value(0).toInt();
    const QStringList files = args.mid(1);
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    auto identity = std::make_shared<Identity>(newUuid(), QStringLiteral("bench sender"), nullptr);
    SendClientLimits limits;
    limits.fileBodiesInKernel = bodiesInKernel();
    SendClient client(identity, limits);
    // What the send page does with progress: every piece reported, updates throttled.
    OutgoingProgress progress(SystemClock::instance());
    qint64 updates = 0;
    QObject::connect(&progress, &OutgoingProgress::changed, [&] { ++updates; });
    qint64 maxStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        maxStallMs = std::max(maxStallMs, sinceTick.restart() - 10);
    });
    LkDevice peer;
    peer.id = QStringLiteral("receiver");
    peer.address = QStringLiteral("127.0.0.1");
    peer.port = port;
    int rc = 0;
    auto run = [&]() -> QCoro::Task<void> {
        QElapsedTimer t;
        t.start();
        sinceTick.start();
        ticker.start();
        try {
            co_await client.send(
                peer, files, [&](const QString &fileId, qint64 sent, qint64) { progress.report(fileId, sent); },
                std::make_shared<CancelToken>(),
                [&](const QString &, const QList<FileEntry> &accepted) { progress.start(accepted); });
            progress.flush();
            const double s = t.nsecsElapsed() / 1e9;
            printf("SENDER files=%lld bytes=%lld seconds=%.3f MBps=%.1f requests_per_s=%.0f max_stall_ms=%lld "
                   "progress_updates=%lld\n",
                   qint64(files.size()), bytes, s, bytes / s / 1e6, (files.size() + 1) / s, maxStallMs, updates);
        } catch (const std::exception &e) {
            fprintf(stderr, "send failed: %s\n", e.what());
            rc = 1;
        }
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] { run(); });
    QCoreApplication::exec();
    return rc;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("receive"))
        return receive(args.mid(1));
    if (mode == QLatin1String("send"))
        return send(args.mid(1));
    fprintf(stderr, "usage: bench_transfer receive DIR [PORT] | send PORT FILE...\n");
    return 2;
}
