// The library's own loopback throughput, as the reference for `duzi`: the send client
// uploads one file to a receive server (127.0.0.1, offers accepted, no request log), timed
// from the call of send() to its end, as `duzi send` times itself. The received file is
// deleted afterwards. Run by bench/cli_throughput.sh.
//   bench_cli_library both FILE SAVE_FOLDER   client and server in this one process
//   bench_cli_library receive SAVE_FOLDER     a server alone; prints "port N", runs until killed
//   bench_cli_library send FILE PORT          a client alone, to 127.0.0.1:PORT
#include "core/identity.h"
#include "core/cancel_token.h"
#include "transfer/send_client.h"
#include "transfer/receive_server.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <qcorotask.h>

namespace {

QCoro::Task<lk::PrepareDecision> acceptAll(lk::LkDevice, QList<lk::FileEntry>, std::shared_ptr<lk::CancelToken>)
{
    co_return lk::PrepareDecision::accept;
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

// Sends `file` once and prints the figure.
QCoro::Task<void> sendOnce(QString file, int port, QString label)
{
    lk::SendClient client(std::make_shared<lk::Identity>(lk::newUuid(), QStringLiteral("Bench sender"), nullptr));
    const QStringList files{file};
    const qint64 size = QFileInfo(file).size();
    QElapsedTimer clock;
    clock.start();
    auto sending = client.send(loopbackPeer(port), files, {}, std::make_shared<lk::CancelToken>());
    co_await std::move(sending);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%s: %lld bytes in %.3f s = %.3f GB/s\n", qPrintable(label), static_cast<long long>(size), seconds,
                double(size) / seconds / 1e9);
    std::fflush(stdout);
}

QCoro::Task<void> run(QStringList args, int *status)
{
    const QString mode = args.value(1);
    bool serving = false;
    try {
        if (mode == QLatin1String("both") && args.size() == 4) {
            const auto server = makeServer(args.at(3));
            const int port = co_await server->start();
            auto sending = sendOnce(args.at(2), port, QStringLiteral("library, one process"));
            co_await std::move(sending);
            co_await server->stop();
            QDir(args.at(3)).removeRecursively();
            *status = 0;
        } else if (mode == QLatin1String("receive") && args.size() == 3) {
            static std::unique_ptr<lk::ReceiveServer> server = makeServer(args.at(2));
            const int port = co_await server->start();
            std::printf("port %d\n", port);
            std::fflush(stdout);
            serving = true; // until killed
        } else if (mode == QLatin1String("send") && args.size() == 4) {
            auto sending = sendOnce(args.at(2), args.at(3).toInt(), QStringLiteral("library, two processes"));
            co_await std::move(sending);
            *status = 0;
        } else {
            std::fputs("usage: bench_cli_library both FILE SAVE_FOLDER | receive SAVE_FOLDER | send FILE PORT\n", stderr);
            *status = 2;
        }
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
    }
    if (!serving)
        QCoreApplication::exit(*status);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 1;
    QTimer::singleShot(0, &app, [&] { run(app.arguments(), &status); });
    app.exec();
    return status;
}
