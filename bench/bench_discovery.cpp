// Discovery timings between two hosts (run by bench/discovery.sh inside one network
// namespace; the peer runs in the other):
//   1. a running peer is listed by a newly started browser
//   2. a newly started advertiser is listed by a running browser (probing included)
//   3. a stopped advertiser is gone from a running browser after its goodbye
// Each is the median of N tries spaced more than a second apart.
//
// And, with many peers on the link:
//   4. N services advertised by one process in the other namespace, all listed by a
//      newly started browser; with the advertising process's CPU time meanwhile.
//
//   bench_discovery measure <peer namespace> <our interface> <peer interface> [tries]
//   bench_discovery many <peer namespace> <our interface> <peer interface> <count> [tries [zeroconf <peer ip>]]
//   bench_discovery peer    (reads "advertise <id> <port> <name>", "advertise-many <count>",
//                            "cpu", "stop", "quit" on stdin)
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <qcorotimer.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace lk;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs the event loop until `done` holds or `timeoutMs` passes; false on timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template<typename T>
void runTask(QCoro::Task<T> task)
{
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    };
    auto running = wrapper();
    waitUntil([&] { return finished; }, 30000);
}

qint64 processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

int runPeer()
{
    DnsSd dnsSd;
    std::unique_ptr<Advertiser> advertiser;
    std::vector<std::unique_ptr<Advertiser>> many;
    std::vector<QCoro::Task<void>> starting;
    int started = 0;
    QByteArray pending;
    auto startOne = [&](Advertiser *a, int count) -> QCoro::Task<void> {
        co_await a->start();
        if (++started == count)
            say("announced");
    };
    auto handle = [&](QByteArray line) -> QCoro::Task<void> {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) == "advertise-many" && words.size() >= 2) {
            // All at once, as many hosts coming up together would: each probes and
            // announces on its own schedule.
            const int count = words[1].toInt();
            started = 0;
            for (int i = 0; i < count; ++i) {
                const QString n = QString::number(i);
                many.push_back(std::make_unique<Advertiser>(
                    std::make_shared<Identity>(QStringLiteral("bench-many-") + n, QStringLiteral("Bench Peer ") + n, nullptr),
                    4242, dnsSd));
            }
            for (int i = 0; i < count; ++i)
                starting.push_back(startOne(many[size_t(i)].get(), count));
        } else if (words.value(0) == "cpu") {
            say("cpu " + QByteArray::number(processCpuMs()));
        } else if (words.value(0) == "advertise" && words.size() >= 4) {
            if (advertiser)
                co_await advertiser->stop();
            const QString name = QString::fromUtf8(words.mid(3).join(' '));
            advertiser = std::make_unique<Advertiser>(std::make_shared<Identity>(QString::fromUtf8(words[1]), name, nullptr),
                                                      words[2].toInt(), dnsSd);
            co_await advertiser->start();
            say("announced");
        } else if (words.value(0) == "stop") {
            if (advertiser)
                co_await advertiser->stop();
            say("stopped");
        } else if (words.value(0) == "quit") {
            QCoreApplication::exit(0);
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, int(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            handle(line);
        }
    });
    say("ready");
    return QCoreApplication::exec();
}

class Peer {
public:
    // Our own peer (this program), or with `zeroconfIp` python3-zeroconf's on that address.
    Peer(const QString &ns, const QString &iface, const QString &zeroconfIp = {})
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine())
                _lines.append(_process.readLine().trimmed());
        });
        if (!zeroconfIp.isEmpty())
            _process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                                  QStringLiteral("/usr/bin/python3"), QStringLiteral("bench/zeroconf_many.py"),
                                                  zeroconfIp});
        else
            _process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("env"),
                                                  QStringLiteral("LARKSPIRE_INTERFACES=") + iface,
                                                  QCoreApplication::applicationFilePath(), QStringLiteral("peer")});
        expect("ready");
    }
    ~Peer()
    {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000))
            _process.kill();
    }
    void send(const QByteArray &line) { _process.write(line + '\n'); }
    bool expect(const QByteArray &line, int timeoutMs = 15000)
    {
        return waitUntil([&] { return _lines.removeOne(line); }, timeoutMs);
    }
    // The process's CPU time so far, as it reports it; -1 when it does not answer.
    qint64 cpuMs()
    {
        send("cpu");
        qint64 ms = -1;
        waitUntil([&] {
            for (int i = 0; i < _lines.size(); ++i) {
                if (_lines[i].startsWith("cpu ")) {
                    ms = _lines.takeAt(i).mid(4).toLongLong();
                    return true;
                }
            }
            return false;
        }, 5000);
        return ms;
    }

private:
    QProcess _process;
    QList<QByteArray> _lines;
};

QString summary(QList<qint64> samples)
{
    if (samples.isEmpty())
        return QStringLiteral("no samples");
    std::sort(samples.begin(), samples.end());
    const qint64 median = samples.size() % 2 ? samples[samples.size() / 2]
                                             : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    return QStringLiteral("median %1 ms (min %2, max %3, n=%4)")
        .arg(median)
        .arg(samples.first())
        .arg(samples.last())
        .arg(samples.size());
}

bool listed(const Browser &browser, const QString &id)
{
    const auto devices = browser.current();
    return std::any_of(devices.begin(), devices.end(), [&](const LkDevice &d) { return d.id == id; });
}

int runMeasure(const QString &peerNs, const QString &ourIface, const QString &peerIface, int tries)
{
    DnsSd::Options options;
    options.interfaces = {ourIface};
    Peer peer(peerNs, peerIface);

    // 1. A running peer, a new browser each time.
    QList<qint64> newBrowser;
    peer.send("advertise bench-peer 4242 Bench Peer");
    if (!peer.expect("announced"))
        return 1;
    pause(1500); // its second announcement goes out a second after the first
    for (int i = 0; i < tries; ++i) {
        pause(1200);
        DnsSd dnsSd(options);
        Browser browser(QStringLiteral("bench-self"), dnsSd);
        QElapsedTimer t;
        t.start();
        runTask(browser.start());
        if (waitUntil([&] { return listed(browser, QStringLiteral("bench-peer")); }, 5000))
            newBrowser.append(t.elapsed());
        runTask(browser.dispose());
    }
    peer.send("stop");
    peer.expect("stopped");
    pause(1500);

    // 2 and 3. A running browser; the peer starts a new advertiser, then stops it.
    QList<qint64> newAdvertiser;
    QList<qint64> goodbye;
    DnsSd dnsSd(options);
    Browser browser(QStringLiteral("bench-self"), dnsSd);
    runTask(browser.start());
    for (int i = 0; i < tries; ++i) {
        const QString id = QStringLiteral("bench-%1").arg(i);
        pause(1200);
        QElapsedTimer t;
        t.start();
        peer.send("advertise " + id.toUtf8() + " 4242 Bench Peer " + QByteArray::number(i));
        if (waitUntil([&] { return listed(browser, id); }, 5000))
            newAdvertiser.append(t.elapsed());
        peer.expect("announced");
        pause(1200);
        t.restart();
        peer.send("stop");
        if (waitUntil([&] { return !listed(browser, id); }, 5000))
            goodbye.append(t.elapsed());
        peer.expect("stopped");
    }
    runTask(browser.dispose());

    std::printf("ours  1 running peer listed by a new browser      : %s\n", qPrintable(summary(newBrowser)));
    std::printf("ours  2 new advertiser listed by a running browser: %s\n", qPrintable(summary(newAdvertiser)));
    std::printf("ours  3 stopped peer gone after its goodbye       : %s\n", qPrintable(summary(goodbye)));
    std::fflush(stdout);
    return 0;
}

qint64 ownCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

int runMany(const QString &peerNs, const QString &ourIface, const QString &peerIface, int count, int tries,
            const QString &zeroconfIp)
{
    DnsSd::Options options;
    options.interfaces = {ourIface};
    Peer peer(peerNs, peerIface, zeroconfIp);
    QElapsedTimer announcing;
    announcing.start();
    peer.send("advertise-many " + QByteArray::number(count));
    if (!peer.expect("announced", 60000)) {
        std::fprintf(stderr, "the %d services were not all announced within 60 s\n", count);
        return 1;
    }
    const qint64 announcedMs = announcing.elapsed();
    pause(2500); // their second announcements, a second after the first
    QList<qint64> listedAll;
    QList<qint64> peerCpu;
    QList<qint64> ourCpu;
    int incomplete = 0;
    for (int i = 0; i < tries; ++i) {
        pause(1200); // the responder sends a record to one querier at most once a second
        const qint64 peerBefore = peer.cpuMs();
        const qint64 ourBefore = ownCpuMs();
        DnsSd dnsSd(options);
        Browser browser(QStringLiteral("bench-self"), dnsSd);
        QElapsedTimer t;
        t.start();
        runTask(browser.start());
        if (waitUntil([&] { return browser.current().size() >= count; }, 5000))
            listedAll.append(t.elapsed());
        else
            ++incomplete;
        // Past the browser's second query, whose known answers fill several packets, and
        // the responder's 400-500 ms wait for them.
        pause(int(qMax<qint64>(0, 2000 - t.elapsed())));
        peerCpu.append(peer.cpuMs() - peerBefore);
        ourCpu.append(ownCpuMs() - ourBefore);
        runTask(browser.dispose());
    }
    std::printf("%d services from one %s process announced in %lld ms\n", count,
                zeroconfIp.isEmpty() ? "bench_discovery" : "python3-zeroconf", static_cast<long long>(announcedMs));
    std::printf("%s 4 all %d listed by a new browser             : %s%s\n", zeroconfIp.isEmpty() ? "ours " : "zc   ", count, qPrintable(summary(listedAll)),
                incomplete ? qPrintable(QStringLiteral(", %1 tries incomplete after 5 s").arg(incomplete)) : "");
    std::printf("      advertising process CPU, first 2 s of a browse: %s\n", qPrintable(summary(peerCpu)));
    std::printf("      browsing process CPU, first 2 s of a browse   : %s\n", qPrintable(summary(ourCpu)));
    std::fflush(stdout);
    return incomplete ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("peer"))
        return runPeer();
    if (args.value(1) == QLatin1String("many") && args.size() >= 6)
        return runMany(args[2], args[3], args[4], args[5].toInt(), args.value(6, QStringLiteral("5")).toInt(),
                       args.value(7) == QLatin1String("zeroconf") ? args.value(8) : QString());
    if (args.value(1) == QLatin1String("measure") && args.size() >= 5)
        return runMeasure(args[2], args[3], args[4], args.value(5, QStringLiteral("10")).toInt());
    std::fprintf(stderr, "usage: %s measure <peer namespace> <our interface> <peer interface> [tries]\n"
                         "       %s many <peer namespace> <our interface> <peer interface> <count> [tries [zeroconf <peer ip>]] | peer\n", argv[0], argv[0]);
    return 2;
}
