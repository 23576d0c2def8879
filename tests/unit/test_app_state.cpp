// The application's providers as the container wires them.
#include "app_state/app_state.h"
#include "http_test_client.h"
#include "mdns_test_link.h"
#include "receive_harness.h"
#include "test_support.h"
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

namespace {
// A state on the in-process discovery link, serving on loopback.
struct Device {
    test::TempPreferences prefs;
    QTemporaryDir downloads;
    std::unique_ptr<AppState> state;
    Device(test::MdnsTestLink &link, const QString &address, const QString &name)
    {
        prefs->setString(Identity::kDisplayNameKey, name);
        AppState::Options o{prefs.get()};
        o.server.bindAddress = QHostAddress::LocalHost;
        o.server.preferredPort = 0;
        o.server.downloadsDir = downloads.path();
        o.dnsSd = link.options(address);
        state = std::make_unique<AppState>(o);
    }
};

QStringList names(const QVariant &devices)
{
    QStringList out;
    for (const QVariant &v : devices.toList())
        out << v.value<LkDevice>().displayName;
    return out;
}

QString url(int port, const QString &path, const QString &query = {})
{
    return QStringLiteral("http://127.0.0.1:%1%2%3").arg(port).arg(path, query.isEmpty() ? query : u'?' + query);
}

QStringList offerArgs(int port, const QList<FileEntry> &files)
{
    return {QStringLiteral("--data-binary"), QString::fromUtf8(test::ReceiveHarness::offerJson(files)),
            url(port, kPreparePath)};
}

// An upload that takes a few seconds (curl holds the rate down), of `size` bytes from a
// file in `dir`.
QStringList slowUploadArgs(int port, const PrepareResponse &session, const QString &fileId, const QTemporaryDir &dir,
                           qsizetype size)
{
    const QString path = dir.filePath(QStringLiteral("upload.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'u')) != size)
        qFatal("cannot write the upload file");
    return {QStringLiteral("--limit-rate"), QStringLiteral("200K"), QStringLiteral("--data-binary"), u'@' + path,
            url(port, kUploadPath,
                QStringLiteral("sessionId=%1&fileId=%2&token=%3")
                    .arg(session.sessionId, fileId, *session.tokenFor(fileId)))};
}

// Accepts every offer that reaches the store.
void acceptEverything(AppState &state)
{
    IncomingRequestsNotifier *requests = state.incomingRequestsProvider.notifier();
    QObject::connect(requests, &Notifier::stateChanged, requests, [requests] {
        for (const IncomingRequestPtr &r : requests->state())
            if (!r->isAnswered())
                requests->resolve(r, PrepareDecision::accept);
    });
}

PrepareResponse prepared(const test::CurlResult &result)
{
    const auto document = json::parseObject(result.reply().body);
    return document ? PrepareResponse::fromJson(*document) : PrepareResponse{};
}

QStringList savedNames(const QTemporaryDir &downloads)
{
    return QDir(downloads.filePath(ReceiveServer::kSaveFolderName))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class TestAppState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverStartsThenAnnouncesAndPeersListEachOther()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        Device b(link, QStringLiteral("10.0.0.2"), QStringLiteral("Beta"));
        QVERIFY(!a.state->readyProvider.read());
        auto server = test::await(a.state->serverProvider.future());
        QVERIFY(server->port() > 0);
        QVERIFY(a.state->readyProvider.read());
        QCOMPARE(a.state->dnsSd().activeBroadcasts().size(), 1);

        b.state->devicesProvider.ensure();
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha"}), 8000);
        const LkDevice alpha = b.state->devicesProvider.valueOrNull()->first();
        QCOMPARE(alpha.port, server->port());
    }

    // A rename reaches peers and the info document; the upload running meanwhile goes on.
    void renameKeepsTheServerAndItsUploads()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        Device b(link, QStringLiteral("10.0.0.2"), QStringLiteral("Beta"));
        acceptEverything(*a.state);
        auto server = test::await(a.state->serverProvider.future());
        b.state->devicesProvider.ensure();
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha"}), 8000);

        const qsizetype size = 600 * 1024;
        const PrepareResponse session =
            prepared(test::curl(offerArgs(server->port(), {test::fileEntry("f", "f.bin", size)})));
        QTemporaryDir scratch;
        test::CurlRun upload(slowUploadArgs(server->port(), session, "f", scratch, size));
        const auto transferred = [&] {
            const auto records = a.state->transfersProvider.notifier()->state();
            return records.isEmpty() ? 0 : records.first().transferredBytes;
        };
        QTRY_VERIFY(transferred() > 0);

        test::await(a.state->renameDevice(QStringLiteral("Alpha 2")));
        QVERIFY(transferred() < size); // renamed while the upload runs
        QVERIFY(a.state->serverProvider.valueOrNull() == server);
        QVERIFY(a.state->readyProvider.read());
        const test::HttpReply info = test::curl({url(server->port(), kInfoPath)}).reply();
        QCOMPARE(json::parseObject(info.body)->value("displayName").toString(), QStringLiteral("Alpha 2"));
        QVERIFY(a.prefs->getString(Identity::kDisplayNameKey) == QStringLiteral("Alpha 2"));

        const test::CurlResult uploaded = upload.collect();
        QCOMPARE(uploaded.reply().status, 200);
        QCOMPARE(a.state->transfersProvider.notifier()->state().first().status, TransferStatus::completed);
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha 2"}), 8000);
    }

    void withdrawnOfferLeavesTheQueueAndAnAnswerRecordsNothing()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        auto server = test::await(a.state->serverProvider.future());
        IncomingRequestsNotifier *requests = a.state->incomingRequestsProvider.notifier();
        test::CurlRun sender(offerArgs(server->port(), {test::fileEntry("f", "f.txt", 1)}));
        QTRY_COMPARE(requests->state().size(), 1);
        const IncomingRequestPtr request = requests->state().first();
        QSignalSpy withdrawn(request.get(), &IncomingRequest::withdrawnChanged);

        sender.process().kill(); // as Ctrl-C on the sending side does
        QTRY_COMPARE(withdrawn.size(), 1);
        QVERIFY(request->isWithdrawn());
        QVERIFY(requests->state().isEmpty());

        requests->resolve(request, PrepareDecision::accept); // the user was a moment late
        QTest::qWait(100);
        QVERIFY(a.state->transfersProvider.notifier()->state().isEmpty());
        QCOMPARE(server->sessionCount(), 0);
    }

    void shutdownDeclinesWaitersEndsUploadsAndSaysGoodbye()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        Device b(link, QStringLiteral("10.0.0.2"), QStringLiteral("Beta"));
        auto server = test::await(a.state->serverProvider.future());
        const int port = server->port();
        b.state->devicesProvider.ensure();
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList({"Alpha"}), 8000);

        IncomingRequestsNotifier *requests = a.state->incomingRequestsProvider.notifier();
        const qsizetype size = 600 * 1024;
        test::CurlRun accepted(offerArgs(port, {test::fileEntry("f", "f.bin", size)}));
        QTRY_COMPARE(requests->state().size(), 1);
        requests->resolve(requests->state().first(), PrepareDecision::accept);
        QTemporaryDir scratch;
        test::CurlRun upload(slowUploadArgs(port, prepared(accepted.collect()), "f", scratch, size));
        QTRY_COMPARE(savedNames(a.downloads).size(), 1); // the upload's temporary file
        test::CurlRun waiting(offerArgs(port, {test::fileEntry("g", "g.txt", 1)}));
        QTRY_COMPARE(requests->state().size(), 1);

        QElapsedTimer took;
        took.start();
        test::await(a.state->shutdown(), AppState::kShutdownLimitMs + 1000);
        // Bounded by the limit (plus a busy machine's scheduling); usually far below it.
        QVERIFY2(took.elapsed() < AppState::kShutdownLimitMs + 300, qPrintable(QString::number(took.elapsed())));

        const test::CurlResult declined = waiting.collect();
        QCOMPARE(declined.reply().status, 403);
        QCOMPARE(declined.reply().body, QByteArray("rejected"));
        QVERIFY(savedNames(a.downloads).isEmpty());
        QVERIFY(upload.collect().exitCode != 0);
        QVERIFY(test::curl({"--max-time", "2", url(port, kInfoPath)}).replies.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(names(b.state->devicesProvider.value()), QStringList(), 8000);
    }

    void aFailedIdentityFailsServerAndDiscovery()
    {
        auto prefs = SettingsPreferences::atFile(QStringLiteral("/dev/null/prefs.ini"));
        test::MdnsTestLink link;
        AppState::Options o{prefs.get()};
        o.dnsSd = link.options(QStringLiteral("10.0.0.3"));
        AppState state(o);
        QVERIFY_THROWS_EXCEPTION(Error, test::await(state.serverProvider.future()));
        state.devicesProvider.ensure();
        QTRY_VERIFY(state.devicesProvider.hasError());
        QCOMPARE(state.devicesProvider.errorText(), state.identityProvider.errorText());
        QVERIFY(!state.readyProvider.read());
        QVERIFY(!state.dnsSd().isOpen());
    }

    void sendClientWaitsForTheIdentity()
    {
        test::TempPreferences prefs;
        AppState state({prefs.get()});
        QVERIFY_THROWS_EXCEPTION(StateError, state.sendClientProvider.read());
        QCOMPARE(state.sendClientProvider.errorText(), QStringLiteral("SendClient requested before identity loaded"));

        auto identity = test::await(state.identityProvider.future());
        QTRY_VERIFY(state.sendClientProvider.hasValue());
        auto client = state.sendClientProvider.read();
        QVERIFY(client);

        // A new identity value gives a new client.
        state.identityProvider.invalidate();
        QVERIFY(state.sendClientProvider.hasError());
        auto again = test::await(state.identityProvider.future());
        QCOMPARE(again->id(), identity->id());
        QTRY_VERIFY(state.sendClientProvider.hasValue());
        QVERIFY(state.sendClientProvider.read() != client);
    }

    // The chosen folder takes the next offer, survives a restart, and is never replaced:
    // missing or not a folder, the offer fails and nothing is written anywhere.
    void theChosenSaveFolderTakesTheNextOfferAndIsNeverReplaced()
    {
        test::MdnsTestLink link;
        Device a(link, QStringLiteral("10.0.0.1"), QStringLiteral("Alpha"));
        QTemporaryDir places;
        const QString chosen = places.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        const QString source = places.filePath(QStringLiteral("source.txt"));
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello");
        }
        const auto send = [&](AppState &state, const QString &name) {
            acceptEverything(state);
            auto server = test::await(state.serverProvider.future());
            const test::CurlResult offer = test::curl(offerArgs(server->port(), {test::fileEntry("f", name, 5)}));
            if (offer.reply().status != 200)
                return offer.reply().status;
            const PrepareResponse session = prepared(offer);
            return test::curl({QStringLiteral("--data-binary"), u'@' + source,
                               url(server->port(), kUploadPath,
                                   QStringLiteral("sessionId=%1&fileId=f&token=%2")
                                       .arg(session.sessionId, *session.tokenFor(QStringLiteral("f"))))})
                .reply()
                .status;
        };

        // The server is already running: the choice applies from the next offer on.
        test::await(a.state->serverProvider.future());
        a.state->setSaveFolder(chosen);
        QCOMPARE(send(*a.state, QStringLiteral("one.txt")), 200);
        QCOMPARE(QDir(chosen).entryList(QDir::Files), QStringList{QStringLiteral("one.txt")});
        QVERIFY(savedNames(a.downloads).isEmpty());
        QCOMPARE(a.state->transfersProvider.notifier()->state().first().savedPaths.value(QStringLiteral("f")),
                 QDir(chosen).filePath(QStringLiteral("one.txt")));

        const QString gone = places.filePath(QStringLiteral("gone"));
        const QString plainFile = source;
        for (const QString &bad : {gone, plainFile}) {
            a.state->setSaveFolder(bad);
            const qsizetype records = a.state->transfersProvider.notifier()->state().size();
            QCOMPARE(send(*a.state, QStringLiteral("two.txt")), 500);
            QCOMPARE(a.state->transfersProvider.notifier()->state().size(), records); // nothing recorded
            QVERIFY(!QFileInfo::exists(gone));
            QVERIFY(savedNames(a.downloads).isEmpty());
            QCOMPARE(QDir(chosen).entryList(QDir::Files), QStringList{QStringLiteral("one.txt")});
        }

        // A fresh state on the same stored preferences saves into the chosen folder again.
        a.state->setSaveFolder(chosen);
        test::await(a.state->shutdown(), AppState::kShutdownLimitMs + 1000);
        a.state.reset();
        const auto reopened = SettingsPreferences::atFile(a.prefs.path());
        QCOMPARE(reopened->getString(AppState::kSaveFolderKey), std::optional<QString>(chosen));
        AppState::Options o{reopened.get()};
        o.server.bindAddress = QHostAddress::LocalHost;
        o.server.preferredPort = 0;
        o.server.downloadsDir = a.downloads.path();
        o.dnsSd = link.options(QStringLiteral("10.0.0.1"));
        AppState restarted(o);
        QCOMPARE(restarted.chosenSaveFolder(), chosen);
        QCOMPARE(send(restarted, QStringLiteral("three.txt")), 200);
        QCOMPARE(QDir(chosen).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("one.txt"), QStringLiteral("three.txt")}));
        QVERIFY(savedNames(a.downloads).isEmpty());

        // Back to the default folder.
        restarted.setSaveFolder({});
        QVERIFY(!reopened->getString(AppState::kSaveFolderKey));
        QCOMPARE(send(restarted, QStringLiteral("four.txt")), 200);
        QCOMPARE(savedNames(a.downloads), QStringList{QStringLiteral("four.txt")});
        test::await(restarted.shutdown(), AppState::kShutdownLimitMs + 1000);
    }

    void localeAndCatalogueFollowTheStoredChoice()
    {
        test::TempPreferences prefs;
        prefs->setString(QStringLiteral("lk.locale"), QStringLiteral("zh"));
        AppState state({prefs.get(), nullptr, [] { return QStringList{QStringLiteral("fr-FR")}; }});
        Localization *l = state.localization();
        QTRY_COMPARE(l->language(), QStringLiteral("zh"));
        test::await(state.localeProvider.notifier()->setLocale(std::nullopt));
        QTRY_COMPARE(l->language(), QStringLiteral("en"));
        QVERIFY(!prefs->getString(QStringLiteral("lk.locale")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
