// The `duzi` executable driven as a user drives it: its command line and exit statuses,
// and real transfers between two network namespaces joined by a veth pair (discovery
// restricted to the veth), against another `duzi` and against the core library in this
// process.
#include "core/identity.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "discovery/dns_sd.h"
#include "netns.h"
#include "receive_harness.h"
#include "test_support.h"
#include "transfer/send_client.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace lk;

namespace {

QString duziPath()
{
    return QStringLiteral(LK_BINARY_DIR "/src/cli/duzi");
}

// One run of `duzi`, in a namespace (its discovery restricted to that side's veth) or,
// for commands that never use discovery, right here. Its output is collected as it comes,
// and every wait keeps the event loop turning, so servers in this process keep serving.
class Duzi {
public:
    struct Side {
        QString ns;    // empty: this process's namespace
        QString iface; // LARKSPIRE_INTERFACES
        QString configHome;
    };

    // With `terminal`, duzi runs on a pseudo-terminal (through script) whose input is
    // written with type(); otherwise its input is closed at once.
    Duzi(const Side &side, const QStringList &arguments, bool terminal = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), side.configHome);
        if (!side.iface.isEmpty())
            env.insert(QStringLiteral("LARKSPIRE_INTERFACES"), side.iface);
        _process.setProcessEnvironment(env);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { _out += _process.readAllStandardOutput(); });
        QObject::connect(&_process, &QProcess::readyReadStandardError, [this] { _err += _process.readAllStandardError(); });
        QStringList command{duziPath()};
        command += arguments;
        if (terminal) {
            QStringList quoted;
            for (const QString &word : command)
                quoted.append(QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\''));
            command = QStringList{QStringLiteral("script"), QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                                  quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")};
        }
        if (!side.ns.isEmpty()) // `ip netns exec` replaces itself with the program: the pid is the program's
            command = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), side.ns} + command;
        _process.start(command.first(), command.mid(1));
        _process.waitForStarted(5000);
        if (!terminal)
            _process.closeWriteChannel(); // no terminal, nothing to say
    }
    void type(const QByteArray &text) { _process.write(text); }
    ~Duzi()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // Waits for a line of standard output matching `pattern`; gives its first capture
    // (or the whole line), null on timeout.
    QString waitFor(const QString &pattern, int timeoutMs = 10000)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QString found;
        (void)QTest::qWaitFor([&] {
            const auto match = re.match(out());
            if (!match.hasMatch())
                return false;
            found = match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
            return true;
        }, timeoutMs);
        return found;
    }
    // The exit status; -1 when it did not end in time (it is killed then).
    int finish(int timeoutMs = 15000)
    {
        if (!QTest::qWaitFor([&] { return _process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        _out += _process.readAllStandardOutput();
        _err += _process.readAllStandardError();
        return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    }
    void interrupt() { ::kill(pid_t(_process.processId()), SIGINT); }
    QString out() const { return QString::fromUtf8(_out); }
    QString err() const { return QString::fromUtf8(_err); }
    QString output() const { return out() + err(); }

private:
    QProcess _process;
    QByteArray _out, _err;
};

// Both sides of a namespace pair, each with its own `duzi` configuration (own identity).
struct Sides {
    explicit Sides(const test::NetnsPair &pair)
        : a{pair.nsA, pair.ifA, homeA.path()}, b{pair.nsB, pair.ifB, homeB.path()}
    {
    }
    QTemporaryDir homeA, homeB;
    Duzi::Side a, b;
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString path = QDir(folder).absoluteFilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden temporary files included.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Limits what leaves `device` in namespace `ns` to 40 Mbit/s, so that an upload from
// there is surely still running when the test interrupts it.
bool slowDownSending(const QString &ns, const QString &device)
{
    QProcess tc;
    tc.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("tc"),
                                    QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), device,
                                    QStringLiteral("root"), QStringLiteral("tbf"), QStringLiteral("rate"), QStringLiteral("40mbit"),
                                    QStringLiteral("burst"), QStringLiteral("64kb"), QStringLiteral("latency"), QStringLiteral("100ms")});
    return tc.waitForFinished(5000) && tc.exitStatus() == QProcess::NormalExit && tc.exitCode() == 0;
}

// The id `duzi` keeps in a configuration folder.
QString storedId(const QString &configHome)
{
    QSettings store(configHome + QStringLiteral("/Larkspire/duzi/identity.ini"), QSettings::IniFormat);
    return store.value(Identity::kDeviceIdKey).toString();
}

// A receiving `duzi` that is announced and listening; gives the port (0 when it never got there).
int started(Duzi &receiver)
{
    return receiver.waitFor(QStringLiteral("^receiving as .* on port (\\d+)")).toInt();
}

} // namespace

// Compares a run's exit status, showing everything it wrote when it differs.
#define LK_COMPARE_EXIT(run, expected, ...)                                                        \
    do {                                                                                           \
        const int lkStatus = (run).finish(__VA_ARGS__);                                            \
        QVERIFY2(lkStatus == (expected),                                                           \
                 qPrintable(QStringLiteral("exit %1, output:\n%2").arg(lkStatus).arg((run).output()))); \
    } while (false)

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(duziPath()), "build the duzi target first");
        qRegisterMetaType<QList<LkDevice>>();
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: duzi";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "duzi " LK_APP_VERSION;
        for (const QString command : {"send", "receive", "devices", "info"})
            QTest::newRow(qPrintable(command + " help")) << QStringList{command, "-h"} << 0 << "Usage: duzi " + command;
        QTest::newRow("no command") << QStringList{} << 2 << "no command given";
        QTest::newRow("unknown command") << QStringList{"fly"} << 2 << "unknown command: fly";
        QTest::newRow("unknown option") << QStringList{"send", "--fast", "x"} << 2 << "fast";
        QTest::newRow("send without files") << QStringList{"send", "--to", "127.0.0.1:1"} << 2 << "no files given";
        QTest::newRow("bad timeout") << QStringList{"devices", "--timeout", "soon"} << 2 << "not a number of seconds";
        QTest::newRow("both policies") << QStringList{"receive", "--accept-all", "--decline-all"} << 2 << "exclude each other";
        QTest::newRow("bad port") << QStringList{"receive", "--port", "70000"} << 2 << "not a port";
        QTest::newRow("info without port") << QStringList{"info", "somehost"} << 2 << "not a HOST:PORT";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QTemporaryDir home;
        Duzi duzi({{}, {}, home.path()}, arguments);
        LK_COMPARE_EXIT(duzi, status);
        QVERIFY2(duzi.output().contains(expected), qPrintable(duzi.output()));
    }

    // Failures before or without a peer: status 1 and a message that names the cause.
    void sendFailuresNameTheCause()
    {
        QTemporaryDir home, files;
        const QString file = writeFile(files.path(), QStringLiteral("a.txt"), "a");
        {
            Duzi missing({{}, {}, home.path()}, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("127.0.0.1:9"),
                                                 files.path() + QStringLiteral("/nothing.txt")});
            LK_COMPARE_EXIT(missing, 1);
            QVERIFY2(missing.err().contains(QStringLiteral("nothing.txt: no such file")), qPrintable(missing.err()));
        }
        // A port nobody listens on (taken, then freed).
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = probe.serverPort();
        probe.close();
        Duzi refused({{}, {}, home.path()}, {QStringLiteral("send"), QStringLiteral("--to"),
                                             QStringLiteral("127.0.0.1:%1").arg(closed), file});
        LK_COMPARE_EXIT(refused, 1);
        QVERIFY2(refused.err().contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(refused.err()));
    }

    void infoPrintsThePeersDocument()
    {
        test::ReceiveHarness peer;
        QTemporaryDir home;
        Duzi info({{}, {}, home.path()}, {QStringLiteral("info"), QStringLiteral("127.0.0.1:%1").arg(peer.port)});
        LK_COMPARE_EXIT(info, 0);
        QCOMPARE(info.out().trimmed().toUtf8(), deviceInfoJson(*peer.identity, peer.port));
    }

    // A stranger at the address: an answer too large to be ours is refused without being
    // held whole, and Ctrl-C stops a request that hangs, at once and cleanly.
    void infoRefusesAnOversizeAnswerAndStopsOnCtrlC()
    {
        QTemporaryDir home;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString where = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
        QList<QTcpSocket *> clients;
        bool answer = true;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                clients.append(client);
                if (!answer)
                    continue;
                const QByteArray body = "{\"alias\":\"" + QByteArray(1024 * 1024, 'x') + "\"}";
                client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });

        Duzi large({{}, {}, home.path()}, {QStringLiteral("info"), where});
        LK_COMPARE_EXIT(large, 1);
        QVERIFY2(large.err().contains(QStringLiteral("not a device of ours")), qPrintable(large.err()));
        QVERIFY(large.out().isEmpty());

        answer = false;
        Duzi hanging({{}, {}, home.path()}, {QStringLiteral("info"), where});
        QVERIFY(QTest::qWaitFor([&] { return clients.size() == 2; }, 5000));
        QElapsedTimer stopped;
        stopped.start();
        hanging.interrupt();
        LK_COMPARE_EXIT(hanging, 4);
        QVERIFY2(stopped.elapsed() < 3000, "Ctrl-C waited for the request's own limit");
        QVERIFY2(hanging.err().contains(QStringLiteral("cancelled")), qPrintable(hanging.err()));
    }

    // On a terminal, each offer is asked about in turn; only "y" or "yes" accepts.
    void offersAreAskedAboutOnATerminal()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--dir"), inbox.path()}, true);
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));
        const QString address = QStringLiteral("%1:%2").arg(pair.addressA).arg(port);
        const QString file = writeFile(outbox.path(), QStringLiteral("a.txt"), "asked");

        const QList<std::pair<QByteArray, int>> answers = {{"Yes\n", 0}, {"\n", 3}, {"n\n", 3}, {"y\n", 0}};
        int asked = 0;
        for (const auto &[answer, status] : answers) {
            Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), address, file});
            QTRY_COMPARE_WITH_TIMEOUT(receiver.out().count(QStringLiteral("Accept? [y/N]")), asked + 1, 10000);
            ++asked;
            receiver.type(answer);
            LK_COMPARE_EXIT(sender, status);
        }
        QCOMPARE(entries(inbox.path()), (QStringList{QStringLiteral("a (1).txt"), QStringLiteral("a.txt")}));
    }

    // Escape sequences and direction controls in what a peer sends are shown, not obeyed:
    // they cannot clear the prompt the user decides on, or turn "txt.exe" into "exe.txt".
    void peerTextReachesTheTerminalVisible()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--dir"), inbox.path()}, true);
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));
        const QString address = QStringLiteral("%1:%2").arg(pair.addressA).arg(port);
        const QString file = writeFile(outbox.path(), QStringLiteral(u"a\x1b[2Jb\u202Etxt.exe"), "x");
        Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--name"), QStringLiteral("Evil\x1b[1;1H\x9b" "2Jforged"),
                              QStringLiteral("--to"), address, file});
        QTRY_VERIFY_WITH_TIMEOUT(receiver.out().contains(QStringLiteral("Accept? [y/N]")), 10000);
        const QString out = receiver.out();
        const qsizetype from = out.indexOf(QStringLiteral("offer from"));
        QVERIFY2(from >= 0, qPrintable(out));
        const QString offer = out.mid(from, out.indexOf(QStringLiteral("Accept?")) - from);
        for (const QChar hidden : {QChar(0x1b), QChar(0x9b), QChar(0x202e)})
            QVERIFY2(!offer.contains(hidden), qPrintable(offer));
        QVERIFY2(offer.contains(QStringLiteral("Evil\\x1b[1;1H\\x9b2Jforged")), qPrintable(offer));
        QVERIFY2(offer.contains(QStringLiteral("a\\x1b[2Jb\\u202etxt.exe")), qPrintable(offer));
        receiver.type("n\n");
        LK_COMPARE_EXIT(sender, 3);
    }

    void filesArriveByNameAcrossNamespaces()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        const QString inboxDir = inbox.path() + QStringLiteral("/made/by/receive");
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--accept-all"), QStringLiteral("--dir"), inboxDir,
                                QStringLiteral("--name"), QStringLiteral("Inbox A. ünï")});
        QVERIFY2(started(receiver) > 0, qPrintable(receiver.output()));

        const QList<std::pair<QString, QByteArray>> files = {
            {QStringLiteral("notes.txt"), "hello\n"},
            {QStringLiteral("empty"), QByteArray()},
            {QStringLiteral("photo ü.bin"), randomBytes(3 * 1024 * 1024 + 5)},
        };
        QStringList arguments{QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("Inbox A. ünï")};
        for (const auto &[name, content] : files)
            arguments.append(writeFile(outbox.path(), name, content));
        Duzi sender(sides.b, arguments);
        LK_COMPARE_EXIT(sender, 0);
        QVERIFY2(sender.out().contains(QStringLiteral("sent 3 files")), qPrintable(sender.output()));

        QVERIFY(!receiver.waitFor(QStringLiteral("^received 3 files")).isNull());
        QCOMPARE(entries(inboxDir), (QStringList{QStringLiteral("empty"), QStringLiteral("notes.txt"), QStringLiteral("photo ü.bin")}));
        for (const auto &[name, content] : files) {
            QVERIFY2(readFile(inboxDir + QLatin1Char('/') + name) == content, qPrintable(name));
            // The completed line lists every saved path.
            QVERIFY2(receiver.out().contains(QStringLiteral("  ") + inboxDir + QLatin1Char('/') + name), qPrintable(receiver.out()));
        }
        receiver.interrupt();
        LK_COMPARE_EXIT(receiver, 0);
    }

    void declinedOfferEndsWithStatus3_data()
    {
        QTest::addColumn<QStringList>("policy");
        QTest::newRow("--decline-all") << QStringList{QStringLiteral("--decline-all")};
        // Nobody at a terminal to ask: declined.
        QTest::newRow("no terminal, no flag") << QStringList{};
    }
    void declinedOfferEndsWithStatus3()
    {
        QFETCH(QStringList, policy);
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, QStringList{QStringLiteral("receive"), QStringLiteral("--dir"), inbox.path(),
                                           QStringLiteral("--name"), QStringLiteral("Decliner")} + policy);
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));

        // By address this time: no discovery on the sending side.
        Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("%1:%2").arg(pair.addressA).arg(port),
                              writeFile(outbox.path(), QStringLiteral("a.txt"), "a")});
        LK_COMPARE_EXIT(sender, 3);
        QVERIFY2(sender.err().contains(QStringLiteral("recipient rejected the transfer")), qPrintable(sender.err()));
        QVERIFY(!receiver.waitFor(QStringLiteral("^declined 1 file")).isNull());
        QVERIFY(entries(inbox.path()).isEmpty());
    }

    void interruptedSendLeavesNoPartialFile()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        QVERIFY(slowDownSending(pair.nsB, pair.ifB));
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--accept-all"), QStringLiteral("--dir"), inbox.path(),
                                QStringLiteral("--name"), QStringLiteral("Slow inbox")});
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));

        const QString first = writeFile(outbox.path(), QStringLiteral("first.txt"), "complete before the cancel");
        const QString big = writeFile(outbox.path(), QStringLiteral("big.bin"), randomBytes(48 * 1024 * 1024));
        Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("%1:%2").arg(pair.addressA).arg(port),
                              first, big});
        // The second file is on its way once something besides the first is in the folder.
        QTRY_VERIFY_WITH_TIMEOUT(entries(inbox.path()).size() >= 2, 10000);
        sender.interrupt();
        LK_COMPARE_EXIT(sender, 4);
        QVERIFY2(sender.err().contains(QStringLiteral("send cancelled")), qPrintable(sender.err()));
        QVERIFY2(!receiver.waitFor(QStringLiteral("^cancelled by")).isNull(), qPrintable(receiver.output()));
        // The finished file stays; nothing of the interrupted one does.
        QTRY_COMPARE_WITH_TIMEOUT(entries(inbox.path()), QStringList{QStringLiteral("first.txt")}, 5000);
    }

    void devicesJsonListsThePeerWithEveryField()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox;
        const QString name = QStringLiteral("Listed A. ünï");
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--decline-all"), QStringLiteral("--dir"), inbox.path(),
                                QStringLiteral("--name"), name});
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));

        Duzi devices(sides.b, {QStringLiteral("devices"), QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("2")});
        LK_COMPARE_EXIT(devices, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(devices.out().toUtf8(), &error);
        QVERIFY2(document.isArray(), qPrintable(devices.out() + error.errorString()));
        QCOMPARE(document.array().size(), 1);
        const QJsonObject peer = document.array().first().toObject();
        const QString id = storedId(sides.homeA.path());
        QVERIFY(!id.isEmpty());
        // The receiving side's own id, not the sending side's: each configuration has its own.
        QVERIFY(id != storedId(sides.homeB.path()));
        const QJsonObject expected{{"id", id},
                                   {"displayName", name},
                                   {"kind", "desktop"},
                                   {"platform", "linux"},
                                   {"address", pair.addressA},
                                   {"port", port},
                                   {"protocolVersion", 1},
                                   {"baseUrl", QStringLiteral("http://%1:%2").arg(pair.addressA).arg(port)}};
        QCOMPARE(peer, expected);

        // The plain listing: name, kind, platform, address:port, id.
        Duzi lines(sides.b, {QStringLiteral("devices"), QStringLiteral("--timeout"), QStringLiteral("2")});
        LK_COMPARE_EXIT(lines, 0);
        const QStringList fields = lines.out().trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}")));
        QCOMPARE(fields, (QStringList{name, "desktop", "linux", QStringLiteral("%1:%2").arg(pair.addressA).arg(port), id}));
    }

    void aNameMatchingNoneOrSeveralPeersFailsClearly()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox1, inbox2, homeA2, outbox;
        Duzi first(sides.a, {QStringLiteral("receive"), QStringLiteral("--decline-all"), QStringLiteral("--dir"), inbox1.path(),
                             QStringLiteral("--name"), QStringLiteral("Twin")});
        Duzi second({pair.nsA, pair.ifA, homeA2.path()}, {QStringLiteral("receive"), QStringLiteral("--decline-all"),
                                                           QStringLiteral("--dir"), inbox2.path(), QStringLiteral("--name"),
                                                           QStringLiteral("Twin")});
        QVERIFY2(started(first) > 0, qPrintable(first.output()));
        QVERIFY2(started(second) > 0, qPrintable(second.output()));
        const QString file = writeFile(outbox.path(), QStringLiteral("a.txt"), "a");
        // Two namesakes that start together may probe for one name at once, and the one
        // that defers announces a second or two later: what is tested here is the choice
        // once both are out, so wait until both are listed.
        int listed = 0;
        for (int attempt = 0; attempt < 5 && listed < 2; ++attempt) {
            Duzi devices(sides.b, {QStringLiteral("devices"), QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--json")});
            LK_COMPARE_EXIT(devices, 0);
            listed = 0;
            for (const QJsonValue &device : QJsonDocument::fromJson(devices.out().toUtf8()).array())
                listed += device.toObject().value(QStringLiteral("displayName")).toString() == QStringLiteral("Twin");
        }
        QCOMPARE(listed, 2);

        Duzi twins(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("Twin"), file});
        LK_COMPARE_EXIT(twins, 1);
        QVERIFY2(twins.err().contains(QStringLiteral("2 devices are named \"Twin\"")), qPrintable(twins.err()));
        // Each is listed by its id, so the user can pick one.
        QVERIFY2(twins.err().contains(storedId(sides.homeA.path())) && twins.err().contains(storedId(homeA2.path())),
                 qPrintable(twins.err()));

        Duzi nobody(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("Nobody"), QStringLiteral("--timeout"),
                              QStringLiteral("1.5"), file});
        LK_COMPARE_EXIT(nobody, 1);
        QVERIFY2(nobody.err().contains(QStringLiteral("no device named \"Nobody\"")), qPrintable(nobody.err()));

        // By id, one of the twins is found and asked.
        Duzi byId(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), storedId(homeA2.path()), file});
        LK_COMPARE_EXIT(byId, 3);
        QVERIFY(!second.waitFor(QStringLiteral("^declined 1 file")).isNull());
        QVERIFY(!first.out().contains(QStringLiteral("declined")));
    }

    // Ctrl-C on the receiver: its announcement is withdrawn (peers drop it at once, not
    // when its records would run out), and a running upload is cut off.
    void interruptedReceiverLeavesCleanly()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        QVERIFY(slowDownSending(pair.nsB, pair.ifB));
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--accept-all"), QStringLiteral("--dir"), inbox.path(),
                                QStringLiteral("--name"), QStringLiteral("Leaving")});
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));

        test::ScopedNetns inB(pair.nsB);
        QVERIFY(inB.ok());
        DnsSd::Options options;
        options.interfaces = {pair.ifB};
        DnsSd dnsSd(options);
        Browser browser(QStringLiteral("watcher"), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);

        Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("%1:%2").arg(pair.addressA).arg(port),
                              writeFile(outbox.path(), QStringLiteral("big.bin"), randomBytes(48 * 1024 * 1024))});
        QTRY_VERIFY_WITH_TIMEOUT(!entries(inbox.path()).isEmpty(), 10000);
        QElapsedTimer clock;
        clock.start();
        receiver.interrupt();
        LK_COMPARE_EXIT(receiver, 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(browser.current().isEmpty(), 5000);
        // Long before the 120-second records would have run out.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // The sender learns at once that its upload was cut off.
        LK_COMPARE_EXIT(sender, 1, 5000);
        QVERIFY(entries(inbox.path()).isEmpty());
        test::await(browser.dispose());
    }

    // The desktop application's core in this process (a real receive server with a test
    // decision, its advertiser, browser and send client) and `duzi` exchange files both ways.
    void exchangesFilesWithTheDesktopCore()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        test::ScopedNetns inA(pair.nsA);
        QVERIFY(inA.ok());
        DnsSd::Options options;
        options.interfaces = {pair.ifA};
        DnsSd dnsSd(options);
        QTemporaryDir outbox;

        // duzi -> core, found by name.
        ReceiveServer::Options serverOptions;
        serverOptions.preferredPort = 0;
        test::ReceiveHarness desktop(serverOptions);
        QVERIFY(desktop.port > 0);
        Advertiser advertiser(desktop.identity, desktop.port, dnsSd);
        test::await(advertiser.start());
        const QByteArray toDesktop = randomBytes(1024 * 1024 + 3);
        Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), desktop.identity->displayName(),
                              QStringLiteral("--name"), QStringLiteral("Script B"),
                              writeFile(outbox.path(), QStringLiteral("to desktop.bin"), toDesktop)});
        LK_COMPARE_EXIT(sender, 0);
        QCOMPARE(desktop.offers.size(), 1);
        QCOMPARE(desktop.offers.first().first.displayName, QStringLiteral("Script B"));
        QCOMPARE(desktop.offers.first().first.id, storedId(sides.homeB.path()));
        QCOMPARE(desktop.offers.first().first.address, pair.addressB);
        QTRY_VERIFY(!desktop.records.isEmpty() && desktop.records.last().status == TransferStatus::completed);
        QCOMPARE(readFile(desktop.saveDir() + QStringLiteral("/to desktop.bin")), toDesktop);

        // core -> duzi, found by the core's browser.
        QTemporaryDir inbox;
        Duzi receiver(sides.b, {QStringLiteral("receive"), QStringLiteral("--accept-all"), QStringLiteral("--dir"), inbox.path(),
                                QStringLiteral("--name"), QStringLiteral("Script B")});
        QVERIFY2(started(receiver) > 0, qPrintable(receiver.output()));
        Browser browser(desktop.identity->id(), dnsSd);
        test::await(browser.start());
        QTRY_COMPARE_WITH_TIMEOUT(browser.current().size(), 1, 5000);
        const LkDevice peer = browser.current().first();
        QCOMPARE(peer.displayName, QStringLiteral("Script B"));
        const QByteArray toScript = randomBytes(2 * 1024 * 1024 + 1);
        SendClient client(desktop.identity);
        test::await(client.send(peer, {writeFile(outbox.path(), QStringLiteral("to script.bin"), toScript)}, {},
                                std::make_shared<CancelToken>()),
                    15000);
        QVERIFY(!receiver.waitFor(QStringLiteral("^received 1 file")).isNull());
        QCOMPARE(readFile(inbox.path() + QStringLiteral("/to script.bin")), toScript);
        QVERIFY2(receiver.out().contains(QStringLiteral("from Receiver")), qPrintable(receiver.out()));
        test::await(browser.dispose());
        test::await(advertiser.stop());
    }

    // Until the peer's user answers, a sender on a terminal says what it waits for, then
    // that the files were accepted. Each side keeps what ended in its own history beside
    // its identity, listed by `duzi history` (lines, or JSON with every field); a received
    // file moved away since shows as such.
    void bothSidesKeepAHistory()
    {
        test::NetnsPair pair;
        LK_REQUIRE_NETNS(pair);
        Sides sides(pair);
        QTemporaryDir inbox, outbox;
        Duzi receiver(sides.a, {QStringLiteral("receive"), QStringLiteral("--dir"), inbox.path(), QStringLiteral("--name"),
                                QStringLiteral("Asker")}, true);
        const int port = started(receiver);
        QVERIFY2(port > 0, qPrintable(receiver.output()));
        const QString address = QStringLiteral("%1:%2").arg(pair.addressA).arg(port);
        const QString file = writeFile(outbox.path(), QStringLiteral("a.txt"), "hello");

        int asked = 0;
        for (const QByteArray &answer : {QByteArray("y\n"), QByteArray("n\n")}) {
            Duzi sender(sides.b, {QStringLiteral("send"), QStringLiteral("--to"), address, QStringLiteral("--name"),
                                  QStringLiteral("Sender B"), file}, true);
            QTRY_COMPARE_WITH_TIMEOUT(receiver.out().count(QStringLiteral("Accept? [y/N]")), asked + 1, 10000);
            ++asked;
            QVERIFY2(sender.out().contains(QStringLiteral("waiting for %1 to accept").arg(address)), qPrintable(sender.output()));
            receiver.type(answer);
            LK_COMPARE_EXIT(sender, answer == "y\n" ? 0 : 3);
            QCOMPARE(sender.out().contains(QStringLiteral("accepted, sending")), answer == "y\n");
        }
        QVERIFY(!receiver.waitFor(QStringLiteral("^declined 1 file")).isNull());
        receiver.interrupt();
        LK_COMPARE_EXIT(receiver, 0);

        const auto history = [](const QString &configHome) {
            Duzi run({QString(), QString(), configHome}, {QStringLiteral("history"), QStringLiteral("--json")});
            run.finish();
            return QJsonDocument::fromJson(run.out().toUtf8()).array();
        };
        const QJsonArray sent = history(sides.b.configHome);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0][QStringLiteral("status")].toString(), QStringLiteral("declined"));
        QCOMPARE(sent[1][QStringLiteral("status")].toString(), QStringLiteral("completed"));
        const QJsonObject first = sent[1].toObject();
        QCOMPARE(first[QStringLiteral("direction")].toString(), QStringLiteral("sent"));
        QCOMPARE(first[QStringLiteral("transferredBytes")].toInt(), 5);
        QVERIFY(QDateTime::fromString(first[QStringLiteral("endedAt")].toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(first[QStringLiteral("files")].toArray().first()[QStringLiteral("name")].toString(), QStringLiteral("a.txt"));
        QVERIFY(first[QStringLiteral("files")].toArray().first()[QStringLiteral("savedPath")].isNull());

        const QJsonArray received = history(sides.a.configHome);
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0][QStringLiteral("status")].toString(), QStringLiteral("declined"));
        const QJsonObject got = received[1].toObject();
        QCOMPARE(got[QStringLiteral("direction")].toString(), QStringLiteral("received"));
        QCOMPARE(got[QStringLiteral("status")].toString(), QStringLiteral("completed"));
        QCOMPARE(got[QStringLiteral("peerName")].toString(), QStringLiteral("Sender B"));
        const QJsonObject savedFile = got[QStringLiteral("files")].toArray().first().toObject();
        QCOMPARE(savedFile[QStringLiteral("savedPath")].toString(), inbox.path() + QStringLiteral("/a.txt"));
        QCOMPARE(savedFile[QStringLiteral("present")].toBool(), true);

        QVERIFY(QFile::remove(inbox.path() + QStringLiteral("/a.txt")));
        Duzi lines({QString(), QString(), sides.a.configHome}, {QStringLiteral("history")});
        LK_COMPARE_EXIT(lines, 0);
        QVERIFY2(lines.out().contains(QStringLiteral("received a.txt (5 B) from Sender B: completed\n  ")
                                      + inbox.path() + QStringLiteral("/a.txt (moved or deleted)")),
                 qPrintable(lines.out()));
        QVERIFY2(lines.out().contains(QStringLiteral("received a.txt (5 B) from Sender B: declined")), qPrintable(lines.out()));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
