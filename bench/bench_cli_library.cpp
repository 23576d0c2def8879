// The library's own loopback throughput, as the reference for `duzi`: the send client
// uploads one file to a receive server in the same process (127.0.0.1, offers accepted,
// no request log), timed from the call of send() to its end, as `duzi send` times itself.
// Usage: bench_cli_library FILE SAVE_FOLDER [RUNS]; the received file is deleted after
// each run. Run by bench/cli_throughput.sh.
#include "core/identity.h"
#include "transfer/cancel_token.h"
#include "transfer/client.h"
#include "transfer/server.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <qcorotask.h>

namespace {

QCoro::Task<void> measureRuns(QString file, QString saveDir, int runs);

QCoro::Task<lk::PrepareDecision> acceptAll(lk::LkDevice, QList<lk::FileEntry>)
{
    co_return lk::PrepareDecision::accept;
}

void report(int run, qint64 size, double seconds)
{
    std::printf("library run %d: %lld bytes in %.3f s = %.3f GB/s\n", run, static_cast<long long>(size), seconds,
                double(size) / seconds / 1e9);
    std::fflush(stdout);
}

QCoro::Task<void> measure(QString file, QString saveDir, int runs, int *status)
{
    try {
        co_await measureRuns(file, saveDir, runs);
        *status = 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
    }
    QCoreApplication::exit(*status);
}

std::unique_ptr<lk::ReceiveServer> makeServer(const QString &saveDir)
{
    auto identity = std::make_shared<lk::Identity>(lk::newUuid(), QStringLiteral("Bench receiver"), nullptr);
    lk::ReceiveServer::Options options;
    options.preferredPort = 0;
    options.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.saveDir = saveDir;
    options.requestLog = false;
    return std::make_unique<lk::ReceiveServer>(
        identity, acceptAll, [](const lk::TransferSession &) {}, [](const QString &, const QString &, qint64, qint64) {},
        options);
}

lk::LkDevice loopbackPeer(int port)
{
    lk::LkDevice peer;
    peer.id = lk::newUuid();
    peer.address = QStringLiteral("127.0.0.1");
    peer.port = port;
    return peer;
}

QCoro::Task<void> measureRuns(QString file, QString saveDir, int runs)
{
    const auto server = makeServer(saveDir);
    const int port = co_await server->start();
    const lk::LkDevice peer = loopbackPeer(port);
    lk::SendClient client(std::make_shared<lk::Identity>(lk::newUuid(), QStringLiteral("Bench sender"), nullptr));
    const QStringList files{file};
    const qint64 size = QFileInfo(file).size();
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto sending = client.send(peer, files, {}, std::make_shared<lk::CancelToken>());
        co_await std::move(sending);
        report(run, size, double(clock.nsecsElapsed()) / 1e9);
        QDir(saveDir).removeRecursively();
    }
    co_await server->stop();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_cli_library FILE SAVE_FOLDER [RUNS]\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, &app, [&] { measure(args.at(1), args.at(2), args.value(3, QStringLiteral("3")).toInt(), &status); });
    app.exec();
    return status;
}
