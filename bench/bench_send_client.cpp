// The send client's throughput against a small HTTP peer in another thread, beside
// QNetworkAccessManager and curl sending to the same peer; prints figures, checks nothing.
// Sizes: LK_SEND_LARGE_MIB (default 2048) for the large file, 2000 files of 4 KiB.
#include "core/identity.h"
#include "files_to_send.h"
#include "test_peer.h"
#include "test_support.h"
#include "transfer/send_client.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <qcoronetworkreply.h>
#include <time.h>

using lk::test::contentOf;
using lk::test::TestPeer;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void measure()
{
    auto identity = std::make_shared<lk::Identity>(QStringLiteral("11111111-2222-4333-8444-555555555555"),
                                                   QStringLiteral("My PC"), nullptr);
    const qint64 largeSize = qEnvironmentVariableIntValue("LK_SEND_LARGE_MIB") > 0
        ? qint64(qEnvironmentVariableIntValue("LK_SEND_LARGE_MIB")) << 20
        : qint64(2) << 30;
    lk::test::FilesToSend files;
    {
        QFile big(files.dir() + QStringLiteral("/large.bin"));
        if (!big.open(QIODevice::WriteOnly))
            qFatal("cannot write the large file");
        const QByteArray block = contentOf(0, 8 << 20);
        for (qint64 written = 0; written < largeSize; written += block.size())
            if (big.write(block.constData(), qMin<qint64>(block.size(), largeSize - written)) <= 0)
                qFatal("cannot write the large file");
    }
    QStringList small;
    for (int i = 0; i < 2000; ++i)
        small.append(files.add(QStringLiteral("s%1").arg(i), contentOf(i, 4096)));

    QThread thread;
    TestPeer peer;
    peer.keepBodies = false;
    peer.moveToThread(&thread);
    thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(&peer, [&] { listening = peer.listen(); }, Qt::BlockingQueuedConnection);
    if (!listening)
        qFatal("the peer cannot listen");
    const lk::LkDevice device = peer.device();

    // CPU time of each side, the figure that does not depend on what else the machine runs.
    auto peerCpu = [&] {
        double seconds = 0;
        QMetaObject::invokeMethod(&peer, [&] { seconds = threadCpuSeconds(); }, Qt::BlockingQueuedConnection);
        return seconds;
    };
    lk::SendClient client(identity);
    QElapsedTimer timer;
    double cpu = threadCpuSeconds(), otherCpu = peerCpu();
    timer.start();
    lk::test::await(client.send(device, {files.dir() + QStringLiteral("/large.bin")}, {}, {}), 600000);
    const double largeSeconds = timer.nsecsElapsed() / 1e9;
    const double largeCpu = threadCpuSeconds() - cpu, largePeerCpu = peerCpu() - otherCpu;
    cpu = threadCpuSeconds();
    otherCpu = peerCpu();
    timer.start();
    lk::test::await(client.send(device, small, {}, {}), 600000);
    const double smallSeconds = timer.nsecsElapsed() / 1e9;
    const double smallCpu = threadCpuSeconds() - cpu, smallPeerCpu = peerCpu() - otherCpu;

    // The same through QNetworkAccessManager, for comparison.
    QNetworkAccessManager manager;
    const QUrl uploadUrl(device.baseUrl() + lk::kUploadPath + QStringLiteral("?sessionId=x&fileId=y&token=z"));
    auto qnamUpload = [&](QString path) -> QCoro::Task<void> {
        auto *file = new QFile(path);
        file->open(QIODevice::ReadOnly);
        QNetworkRequest request(uploadUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        QNetworkReply *reply = manager.post(request, file);
        file->setParent(reply);
        co_await reply;
        reply->deleteLater();
    };
    timer.start();
    lk::test::await(qnamUpload(files.dir() + QStringLiteral("/large.bin")), 600000);
    const double qnamLargeSeconds = timer.nsecsElapsed() / 1e9;
    timer.start();
    lk::test::await([&]() -> QCoro::Task<void> {
        for (const QString &path : small)
            co_await qnamUpload(path);
    }(), 600000);
    const double qnamSmallSeconds = timer.nsecsElapsed() / 1e9;

    // And through curl, the reference tool, to the same peer.
    const QString uploadTarget = device.baseUrl() + lk::kUploadPath + QStringLiteral("?sessionId=x&fileId=y&token=z");
    auto runCurl = [](const QStringList &arguments) {
        QElapsedTimer clock;
        clock.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
            qWarning() << "curl failed" << curl.readAllStandardError();
        return clock.nsecsElapsed() / 1e9;
    };
    const double curlLargeSeconds = runCurl({QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                             QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                                             QStringLiteral("Expect:"), QStringLiteral("-T"),
                                             files.dir() + QStringLiteral("/large.bin"), uploadTarget});
    QFile config(files.dir() + QStringLiteral("/curl.conf"));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("cannot write the curl configuration");
    // "next" between entries only: one after the last would start an entry with no address.
    for (const QString &path : small)
        config.write(QStringLiteral("%1url = \"%2\"\ndata-binary = \"@%3\"\noutput = \"/dev/null\"\nsilent\n")
                         .arg(path == small.first() ? QString() : QStringLiteral("next\n"), uploadTarget, path)
                         .toUtf8());
    config.close();
    const double curlSmallSeconds = runCurl({QStringLiteral("-K"), config.fileName()});

    int connections = 0;
    QThread *here = QThread::currentThread();
    QMetaObject::invokeMethod(&peer, [&] {
        connections = peer.connections;
        peer.moveToThread(here);
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    qInfo("SendClient: large file %.0f MiB in %.3f s = %.2f GB/s; 2000 x 4 KiB in %.3f s = %.0f requests/s",
          largeSize / 1048576.0, largeSeconds, largeSize / largeSeconds / 1e9, smallSeconds, 2000 / smallSeconds);
    qInfo("CPU seconds, client thread / peer thread: large %.3f / %.3f (client alone could carry %.2f GB/s); "
          "small %.3f / %.3f (client alone %.0f requests/s)",
          largeCpu, largePeerCpu, largeSize / largeCpu / 1e9, smallCpu, smallPeerCpu, 2000 / smallCpu);
    qInfo("QNetworkAccessManager: large file %.3f s = %.2f GB/s; 2000 x 4 KiB in %.3f s = %.0f requests/s",
          qnamLargeSeconds, largeSize / qnamLargeSeconds / 1e9, qnamSmallSeconds, 2000 / qnamSmallSeconds);
    qInfo("curl: large file %.3f s = %.2f GB/s; 2000 x 4 KiB in %.3f s = %.0f requests/s",
          curlLargeSeconds, largeSize / curlLargeSeconds / 1e9, curlSmallSeconds, 2000 / curlSmallSeconds);
    qInfo("SendClient / curl: large %.2f, small %.2f", curlLargeSeconds / largeSeconds, curlSmallSeconds / smallSeconds);
    qInfo("peer saw %d connections in all", connections);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    measure();
    return 0;
}
