// The receive server on loopback, driven by curl: every route's statuses, bodies and
// headers, the order of the upload checks, and what reaches the three callbacks.
#include "receive_harness.h"
#include "test_support.h"
#include "transfer/receive_server.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// Returns the marker "<missing>" instead of an empty array when the file cannot be opened, so a
// file that was never written cannot pass for an empty one: the empty body uploaded in
// uploadsCompleteTheSession is compared against QByteArray(), and a missing file still fails that
// check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Checks that hold for every reply: the declared length must equal the bytes curl actually
// received, and the Date header must have the fixed form of a three-letter weekday, two-digit day,
// three-letter month, four-digit year, time and GMT. A failed check here returns from this helper
// only, but it has already marked the calling test as failed.
void checkCommonHeaders(const HttpReply &reply)
{
    QCOMPARE(reply.header("content-length").toLongLong(), reply.body.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"))
                 .match(QString::fromLatin1(reply.header("date")))
                 .hasMatch(),
             reply.header("date").constData());
    // Compared with a fixed value, so any answer, including the 404 and 403 texts, must carry it.
    QCOMPARE(reply.header("x-powered-by"), QByteArray("Larkspire Duzi"));
}

} // namespace

// Each slot builds its own ReceiveHarness, so sessions, saved files and the collected offers,
// records and progress never carry over from one test to the next.
class TestReceiveServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Compares the info body byte for byte, so key order, the absence of whitespace and the port,
    // taken from the harness, are all part of what is checked.
    void infoDescribesThisDevice()
    {
        ReceiveHarness h;
        const HttpReply get = curl({h.url(kInfoPath)}).reply();
        QCOMPARE(get.status, 200);
        QCOMPARE(get.header("content-type"), QByteArray("application/json"));
        QCOMPARE(get.body, QByteArray(R"({"id":"receiver-id","displayName":"Receiver","kind":"desktop",)"
                                      R"("platform":"linux","protocolVersion":1,"port":)")
                     + QByteArray::number(h.port) + '}');
        checkCommonHeaders(get);

        // HEAD: same status and headers, no body, a content length of 0.
        const HttpReply head = curl({QStringLiteral("-I"), h.url(kInfoPath)}).reply();
        // The HEAD request goes through the same route, so the status and content type match the
        // GET above.
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("content-type"), QByteArray("application/json"));
        // The length is 0 rather than the length of the GET body, which keeps checkCommonHeaders'
        // length rule true for HEAD as well.
        QCOMPARE(head.header("content-length"), QByteArray("0"));
        QVERIFY(head.body.isEmpty());

        // A rename shows at once; a name outside ASCII adds the charset.
        await(h.identity->setDisplayName(QStringLiteral("Bücherregal")));
        const HttpReply renamed = curl({h.url(kInfoPath)}).reply();
        // The ASCII name above gave a bare application/json; this one adds the charset, which
        // shows the charset is added only when the name needs it.
        QCOMPARE(renamed.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(renamed.body.contains(QStringLiteral("\"displayName\":\"Bücherregal\"").toUtf8()));
    }

    // Routing is matched on method plus exact path: a different method, a trailing slash or
    // different letter case gives the 404 text, while a query string is left out of the match.
    void routesMatchMethodAndExactPath_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET on prepare") << "GET" << "/api/lk/v1/prepare" << 404 << QByteArray("Route not found");
        QTest::newRow("POST on info") << "POST" << "/api/lk/v1/info" << 404 << QByteArray("Route not found");
        QTest::newRow("trailing slash") << "GET" << "/api/lk/v1/info/" << 404 << QByteArray("Route not found");
        QTest::newRow("other case") << "GET" << "/API/lk/v1/info" << 404 << QByteArray("Route not found");
        QTest::newRow("PUT on upload") << "PUT" << "/api/lk/v1/upload" << 404 << QByteArray("Route not found");
        QTest::newRow("DELETE on cancel") << "DELETE" << "/api/lk/v1/cancel" << 404 << QByteArray("Route not found");
        QTest::newRow("root") << "GET" << "/" << 404 << QByteArray("Route not found");
        // An empty expected body means the test compares neither the body nor the content type;
        // the info JSON here carries a content type.
        QTest::newRow("query is not part of the path") << "GET" << "/api/lk/v1/info?x=1" << 200 << QByteArray();
        // A cancel needs only a sessionId in the query and no body; cancelEndsOpenSessionsOnly
        // shows that even an unknown id gets "ok".
        QTest::newRow("cancel without body") << "POST" << "/api/lk/v1/cancel?sessionId=x" << 200 << QByteArray("ok");
    }
    void routesMatchMethodAndExactPath()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ReceiveHarness h;
        // With -X and no data options, curl sends the given method with no request body.
        const HttpReply reply = curl({QStringLiteral("-X"), method, h.url(path)}).reply();
        QCOMPARE(reply.status, status);
        // Only the short text answers are checked for a missing content type; the empty-body row
        // above is the JSON info reply.
        if (!body.isEmpty()) {
            QCOMPARE(reply.body, body);
            QVERIFY(!reply.hasHeader("content-type")); // bare short texts
        }
        checkCommonHeaders(reply);
    }

    // Two files are offered out of name order, so the checks below can tell offer order from any
    // sorting.
    void acceptedOfferOpensSession()
    {
        ReceiveHarness h;
        const QList<FileEntry> files{fileEntry(QStringLiteral("f-b"), QStringLiteral("b.txt"), 5),
                                     fileEntry(QStringLiteral("f-a"), QStringLiteral("a.txt"), 7)};
        const HttpReply reply = h.prepare(files).reply();
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("content-type"), QByteArray("application/json"));
        checkCommonHeaders(reply);
        const PrepareResponse response = PrepareResponse::fromJson(*json::parseObject(reply.body));
        // Only the length of the session id is pinned, not its form.
        QCOMPARE(response.sessionId.size(), 36);
        QCOMPARE(response.fileTokens.size(), 2);
        // A prefix check on the raw bytes pins the key order: sessionId first, then fileTokens,
        // whose first key is the first file offered.
        QVERIFY(reply.body.startsWith("{\"sessionId\":\"" + response.sessionId.toUtf8() + "\",\"fileTokens\":{\"f-b\":"));
        QVERIFY(reply.body.indexOf("\"f-b\"") < reply.body.indexOf("\"f-a\"")); // offer order
        // Each file gets its own token and no token equals the session id, so one token cannot
        // stand in for another in the upload checks.
        QVERIFY(*response.tokenFor("f-a") != *response.tokenFor("f-b"));
        QVERIFY(*response.tokenFor("f-a") != response.sessionId);

        // The offer callback sees the sender from the offer, with the address of the loopback
        // connection and a port that compares as 0.
        QCOMPARE(h.offers.size(), 1);
        const LkDevice &sender = h.offers[0].first;
        QCOMPARE(sender.id, QStringLiteral("sender-1"));
        QCOMPARE(sender.displayName, QStringLiteral("Sender"));
        QCOMPARE(sender.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(sender.port, 0);
        QCOMPARE(h.offers[0].second, files);

        // Accepting produces one inProgress record at once, with no bytes and no saved paths yet,
        // and the save directory already exists before any upload.
        QCOMPARE(h.records.size(), 1);
        const TransferSession &record = h.records[0];
        QCOMPARE(record.sessionId, response.sessionId);
        QCOMPARE(record.status, TransferStatus::inProgress);
        QCOMPARE(record.peerId, QStringLiteral("sender-1"));
        QCOMPARE(record.peerName, QStringLiteral("Sender"));
        QCOMPARE(record.files, files);
        QCOMPARE(record.transferredBytes, 0);
        QVERIFY(record.savedPaths.isEmpty());
        QVERIFY(h.server->hasSession(response.sessionId));
        QVERIFY(QFileInfo(h.saveDir()).isDir());
    }

    // A declined offer still produces a rejected record with a session id of the usual length, but
    // keeps no session.
    void declinedOfferLeavesNoSession()
    {
        ReceiveHarness h;
        h.mode = ReceiveHarness::Mode::reject;
        const HttpReply reply = h.prepare({fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"), 1)}).reply();
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.body, QByteArray("rejected"));
        QVERIFY(!reply.hasHeader("content-type"));
        QCOMPARE(h.records.size(), 1);
        QCOMPARE(h.records[0].status, TransferStatus::rejected);
        QCOMPARE(h.records[0].sessionId.size(), 36);
        QCOMPARE(h.server->sessionCount(), 0);
        // Because the session lookup comes before the token check, the made-up token here is never
        // examined and the answer is "unknown session".
        const HttpReply upload = curl({QStringLiteral("-X"), QStringLiteral("POST"),
                                       h.url(kUploadPath, QStringLiteral("sessionId=%1&fileId=f&token=t")
                                                              .arg(h.records[0].sessionId))})
                                     .reply();
        QCOMPARE(upload.status, 404);
        QCOMPARE(upload.body, QByteArray("unknown session"));
    }

    // In hold mode the decision is left pending, so the prepare reply must wait for it; CurlRun
    // keeps curl running in the background until collect.
    void prepareWaitsForTheDecision()
    {
        ReceiveHarness h;
        h.mode = ReceiveHarness::Mode::hold;
        CurlRun run({QStringLiteral("--data-binary"), QString::fromUtf8(ReceiveHarness::offerJson({})),
                     h.url(kPreparePath)});
        QTRY_COMPARE(h.held.size(), 1);
        // The pause shows that curl is still waiting for a reply, not merely slow to start, and no
        // record appears before a decision is made.
        QTest::qWait(200);
        QCOMPARE(run.process().state(), QProcess::Running);
        QVERIFY(h.records.isEmpty());
        // Completing the held decision releases the reply: a 200 and the record then arrive.
        h.held[0]->complete(PrepareDecision::accept);
        const HttpReply reply = run.collect().reply();
        QCOMPARE(reply.status, 200);
        QCOMPARE(h.records.size(), 1);
    }

    // Bodies that are not a JSON object, or cannot be parsed at all, get 400 "invalid json";
    // objects with missing or mistyped fields and bodies that are not valid text get the generic
    // 500 text.
    void prepareRefusesBadBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray generic("Internal Server Error");
        QTest::newRow("array") << QByteArray("[1,2]") << "application/json" << 400 << QByteArray("invalid json");
        QTest::newRow("text") << QByteArray("\"offer\"") << "application/json" << 400 << QByteArray("invalid json");
        QTest::newRow("unparsable") << QByteArray("{\"sender\":") << "application/json" << 400 << QByteArray("invalid json");
        QTest::newRow("empty object") << QByteArray("{}") << "application/json" << 500 << generic;
        QTest::newRow("entry without size")
            << QByteArray(R"({"sender":{"id":"s"},"files":[{"id":"a","name":"n"}]})") << "application/json" << 500
            << generic;
        QTest::newRow("sender without id") << QByteArray(R"({"sender":{"displayName":"s"},"files":[]})")
                                           << "application/json" << 500 << generic;
        QTest::newRow("port as text") << QByteArray(R"({"sender":{"id":"s","port":"1"},"files":[]})")
                                      << "application/json" << 500 << generic;
        // Not valid text is found before not valid JSON.
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe{") << "application/json" << 500 << generic;
        // An unknown charset still ends in the 500 answer for this body.
        QTest::newRow("invalid UTF-8, unknown charset")
            << QByteArray("{\"x\":\"\xc3\"}") << "application/json; charset=klingon" << 500 << generic;
        // The declared charset is used to decode the body, so the 0xE9 byte arrives as "é" in the
        // display name, which is checked below.
        QTest::newRow("Latin-1 declared") << QByteArray("{\"sender\":{\"id\":\"s\",\"displayName\":\"Jos\xe9\"},\"files\":[]}")
                                          << "application/json; charset=ISO-8859-1" << 200 << QByteArray();
    }
    void prepareRefusesBadBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        ReceiveHarness h;
        // The body goes through a scratch file and @path so that its exact bytes, including ones
        // not valid as text, reach the server unchanged.
        const QString path = h.scratchFile(QStringLiteral("body"), body);
        const HttpReply reply = curl({QStringLiteral("-H"), QStringLiteral("content-type: ") + contentType,
                                      QStringLiteral("--data-binary"), QLatin1Char('@') + path, h.url(kPreparePath)})
                                    .reply();
        QCOMPARE(reply.status, status);
        // Rows with an empty expected answer (the 200 one) skip the body comparison.
        if (!answer.isEmpty())
            QCOMPARE(reply.body, answer);
        // The generic 500 answer carries text/plain, unlike the bare short texts of 400, 403 and
        // 404.
        if (status == 500)
            QCOMPARE(reply.header("content-type"), QByteArray("text/plain"));
        if (status == 200) {
            QCOMPARE(h.offers.size(), 1);
            QCOMPARE(h.offers[0].first.displayName, QStringLiteral("José"));
        } else {
            // A refused body reaches neither the offer nor the record callback.
            QVERIFY(h.offers.isEmpty());
            QVERIFY(h.records.isEmpty());
        }
    }

    // When an id is offered twice, its first entry and first position win: one token for f1,
    // placed before f2, and an upload under f1 is saved as first.txt.
    void repeatedIdKeepsItsFirstPlaceAndEntry()
    {
        ReceiveHarness h;
        const HttpReply reply = h.prepare({fileEntry(QStringLiteral("f1"), QStringLiteral("first.txt"), 3),
                                           fileEntry(QStringLiteral("f2"), QStringLiteral("second.txt"), 3),
                                           fileEntry(QStringLiteral("f1"), QStringLiteral("again.txt"), 3)})
                                    .reply();
        QCOMPARE(reply.status, 200);
        // Counting only from the fileTokens key keeps the check on the token map itself rather
        // than on the rest of the body.
        const QByteArray tokens = reply.body.mid(reply.body.indexOf("\"fileTokens\""));
        QCOMPARE(tokens.count("\"f1\""), 1);
        QVERIFY(tokens.indexOf("\"f1\"") < tokens.indexOf("\"f2\""));
        const PrepareResponse session = PrepareResponse::fromJson(*json::parseObject(reply.body));
        const QString body = h.scratchFile(QStringLiteral("body"), "abc");
        const QString query = QStringLiteral("sessionId=%1&fileId=f1&token=%2").arg(session.sessionId, *session.tokenFor("f1"));
        QCOMPARE(curl({QStringLiteral("--data-binary"), QLatin1Char('@') + body, h.url(kUploadPath, query)}).reply().status, 200);
        QCOMPARE(h.savedNames(), QStringList{QStringLiteral("first.txt")}); // the id's first entry
    }

    // The upload checks run in a fixed order: any of the three parameters missing gives 400, an
    // unknown session gives 404 before the token is looked at, a wrong token gives 403, and only
    // then is the file looked up.
    void uploadChecksInOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no parameters") << "" << 400 << QByteArray("missing query params");
        QTest::newRow("no token") << "sessionId={sid}&fileId=f1" << 400 << QByteArray("missing query params");
        QTest::newRow("no file id") << "sessionId={sid}&token={t1}" << 400 << QByteArray("missing query params");
        QTest::newRow("no session id") << "fileId=f1&token={t1}" << 400 << QByteArray("missing query params");
        QTest::newRow("unknown session before token") << "sessionId=nope&fileId=f1&token=bad" << 404
                                                       << QByteArray("unknown session");
        QTest::newRow("empty session id") << "sessionId=&fileId=f1&token={t1}" << 404 << QByteArray("unknown session");
        QTest::newRow("wrong token") << "sessionId={sid}&fileId=f1&token=wrong" << 403 << QByteArray("bad token");
        QTest::newRow("another file's token") << "sessionId={sid}&fileId=f1&token={t3}" << 403 << QByteArray("bad token");
        QTest::newRow("token one character short") << "sessionId={sid}&fileId=f1&token={t1-short}" << 403
                                                   << QByteArray("bad token");
        // A file id that was never offered has no token to match, so it gets "bad token" rather
        // than "unknown file".
        QTest::newRow("file not offered") << "sessionId={sid}&fileId=zzz&token={t1}" << 403 << QByteArray("bad token");
        // The entry with an empty id does have a token, yet still gets "unknown file": the token
        // matches, and the file lookup after it fails.
        QTest::newRow("entry with empty id") << "sessionId={sid}&fileId=&token={tEmpty}" << 404
                                             << QByteArray("unknown file");
        QTest::newRow("accepted") << "sessionId={sid}&fileId=f1&token={t1}" << 200 << QByteArray("ok");
        // Query values are form-decoded: "f+3" becomes "f 3", the third entry's id.
        QTest::newRow("form encoded values") << "sessionId={sid}&fileId=f+3&token={t3}" << 200 << QByteArray("ok");
    }
    void uploadChecksInOrder()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        ReceiveHarness h;
        // The second entry has an empty id and the third has a space in its id, to drive the two
        // rows above.
        const PrepareResponse session = h.acceptedOffer({fileEntry(QStringLiteral("f1"), QStringLiteral("one.txt"), 3),
                                                         fileEntry(QString(), QStringLiteral("nameless.txt"), 3),
                                                         fileEntry(QStringLiteral("f 3"), QStringLiteral("three.txt"), 3)});
        const QString t1 = *session.tokenFor(QStringLiteral("f1"));
        // t1.chopped(1) drops the last character of the token, so a token that is a prefix of the
        // real one is still refused.
        query.replace(QStringLiteral("{sid}"), session.sessionId)
            .replace(QStringLiteral("{t1-short}"), t1.chopped(1))
            .replace(QStringLiteral("{t1}"), t1)
            .replace(QStringLiteral("{t3}"), *session.tokenFor(QStringLiteral("f 3")))
            .replace(QStringLiteral("{tEmpty}"), *session.tokenFor(QString()));
        const QString body = h.scratchFile(QStringLiteral("body"), "abc");
        const HttpReply reply = curl({QStringLiteral("--data-binary"), QLatin1Char('@') + body,
                                      h.url(kUploadPath, query)})
                                    .reply();
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, answer);
        // Every answer here, "ok" included, is bare text without a content type.
        QVERIFY(!reply.hasHeader("content-type"));
        checkCommonHeaders(reply);
        // Only an accepted upload leaves a file in the save directory.
        QCOMPARE(h.savedNames().size(), status == 200 ? 1 : 0);
    }

    // The offered sizes 10, 20 and 30 add up to 60, and 60 is the transferredBytes of the
    // completed record, although the bodies are 5 bytes, 0 bytes and 3 MiB plus 17.
    void uploadsCompleteTheSession()
    {
        ReceiveHarness h;
        // Offered sizes differ from the real bodies: they only serve as totals.
        const QList<FileEntry> files{fileEntry(QStringLiteral("a"), QStringLiteral("a.bin"), 10),
                                     fileEntry(QStringLiteral("b"), QStringLiteral("empty.txt"), 20),
                                     fileEntry(QStringLiteral("c"), QStringLiteral("c.bin"), 30)};
        const PrepareResponse session = h.acceptedOffer(files);
        // The third body is large enough that its progress can arrive in several reports, which
        // the increasing-count check below relies on.
        const QByteArray big(3 * 1024 * 1024 + 17, 'x');
        const QList<QByteArray> bodies{QByteArray("hello"), QByteArray(), big};
        for (int i = 0; i < 3; ++i) {
            const QString local = h.scratchFile(QStringLiteral("local%1").arg(i), bodies[i]);
            const HttpReply reply = h.upload(session.sessionId, files[i].id, *session.tokenFor(files[i].id), local).reply();
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.body, QByteArray("ok"));
            QCOMPARE(h.records.size(), i < 2 ? 1 : 2); // only the third completes it
        }
        const TransferSession &done = h.records.last();
        QCOMPARE(done.status, TransferStatus::completed);
        QCOMPARE(done.sessionId, session.sessionId);
        QCOMPARE(done.transferredBytes, 60);
        QCOMPARE(done.savedPaths.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString path = done.savedPaths.value(files[i].id);
            // Each file is saved under its offered name directly in the save directory.
            QCOMPARE(path, h.saveDir() + QLatin1Char('/') + files[i].name);
            QCOMPARE(readFile(path), bodies[i]);
        }
        QCOMPARE(h.savedNames(), (QStringList{"a.bin", "c.bin", "empty.txt"})); // no temporary files left

        // Progress: a running count per chunk against the offered size; none for the empty body.
        QList<ProgressReport> forA, forB, forC;
        // The nested conditional puts every report that is not for a or b into forC, so a stray
        // file id would show up there.
        for (const ProgressReport &p : h.progress) {
            QCOMPARE(p.sessionId, session.sessionId);
            (p.fileId == "a" ? forA : p.fileId == "b" ? forB : forC).append(p);
        }
        QVERIFY(forB.isEmpty());
        // The last report for a is 5, the real byte count, measured against the offered 10.
        QCOMPARE(forA.last().fileBytes, 5);
        QCOMPARE(forA.last().fileSize, 10);
        QVERIFY(forC.size() >= 1);
        // The counts for c must rise strictly from one report to the next.
        for (qsizetype i = 1; i < forC.size(); ++i)
            QVERIFY(forC[i].fileBytes > forC[i - 1].fileBytes);
        QCOMPARE(forC.last().fileBytes, big.size());
        QCOMPARE(forC.last().fileSize, 30);

        // The session is closed now.
        const QString local = h.scratchFile(QStringLiteral("again"), "again");
        // Once every file is done the session is gone, so even a valid token gets the 404 for an
        // unknown session.
        const HttpReply again = h.upload(session.sessionId, files[0].id, *session.tokenFor(files[0].id), local).reply();
        QCOMPARE(again.status, 404);
        QCOMPARE(again.body, QByteArray("unknown session"));
    }

    // A second upload of the same id is saved under a numbered name beside the first, does not
    // count as a second finished file, and its path replaces the first in the record's savedPaths.
    void repeatedUploadKeepsBothFiles()
    {
        ReceiveHarness h;
        const QList<FileEntry> files{fileEntry(QStringLiteral("a"), QStringLiteral("a.txt"), 1),
                                     fileEntry(QStringLiteral("b"), QStringLiteral("b.txt"), 1)};
        const PrepareResponse session = h.acceptedOffer(files);
        const QString token = *session.tokenFor(QStringLiteral("a"));
        QCOMPARE(h.upload(session.sessionId, "a", token, h.scratchFile("1", "first")).reply().status, 200);
        QCOMPARE(h.upload(session.sessionId, "a", token, h.scratchFile("2", "second")).reply().status, 200);
        QCOMPARE(h.records.size(), 1); // two uploads of one id do not complete two files
        QCOMPARE(h.upload(session.sessionId, "b", *session.tokenFor("b"), h.scratchFile("3", "b")).reply().status, 200);
        QCOMPARE(h.records.last().status, TransferStatus::completed);
        QCOMPARE(h.records.last().savedPaths.size(), 2);
        QCOMPARE(h.records.last().savedPaths.value("a"), h.saveDir() + "/a (1).txt");
        QCOMPARE(readFile(h.saveDir() + "/a.txt"), QByteArray("first"));
        QCOMPARE(readFile(h.saveDir() + "/a (1).txt"), QByteArray("second"));
    }

    // The empty a.txt made beforehand takes the plain name, so both offered a.txt files are
    // numbered, and the number goes before the last extension only, giving "archive.tar (1).gz",
    // or at the end when there is no extension, giving "notes (1)".
    void existingNamesGetNumbered()
    {
        ReceiveHarness h;
        QVERIFY(QDir().mkpath(h.saveDir()));
        // Opening the file for writing creates it empty; the QFile is closed when the temporary
        // goes away.
        QVERIFY(QFile(h.saveDir() + "/a.txt").open(QIODevice::WriteOnly));
        const QList<FileEntry> files{fileEntry("1", "a.txt", 1), fileEntry("2", "a.txt", 1), fileEntry("3", "notes", 1),
                                     fileEntry("4", "notes", 1), fileEntry("5", "archive.tar.gz", 1),
                                     fileEntry("6", "archive.tar.gz", 1)};
        const PrepareResponse session = h.acceptedOffer(files);
        for (const FileEntry &f : files)
            QCOMPARE(h.upload(session.sessionId, f.id, *session.tokenFor(f.id), h.scratchFile(f.id, f.id.toUtf8()))
                         .reply()
                         .status,
                     200);
        QCOMPARE(h.savedNames(), (QStringList{"a (1).txt", "a (2).txt", "a.txt", "archive.tar (1).gz",
                                              "archive.tar.gz", "notes", "notes (1)"}));
        // The uploads run in offer order, so id 2, the second a.txt, gets "(2)" and holds the
        // bytes "2".
        QCOMPARE(readFile(h.saveDir() + "/a (2).txt"), QByteArray("2"));
    }

    // A cancel without a sessionId gets a 400 text/plain answer; an unknown id gets "ok" and makes
    // no record.
    void cancelEndsOpenSessionsOnly()
    {
        ReceiveHarness h;
        const HttpReply missing = curl({QStringLiteral("-X"), "POST", h.url(kCancelPath)}).reply();
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.body, QByteArray("Bad Request"));
        QCOMPARE(missing.header("content-type"), QByteArray("text/plain"));

        const HttpReply unknown = curl({"-X", "POST", h.url(kCancelPath, "sessionId=unknown")}).reply();
        QCOMPARE(unknown.status, 200);
        QCOMPARE(unknown.body, QByteArray("ok"));
        QVERIFY(h.records.isEmpty());

        const QList<FileEntry> files{fileEntry("a", "a.txt", 4), fileEntry("b", "b.txt", 4)};
        const PrepareResponse session = h.acceptedOffer(files);
        QCOMPARE(h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", "kept")).reply().status, 200);
        // The cancel body is ignored; only the query's sessionId counts.
        const HttpReply cancel = curl({"-X", "POST", "--data-binary", "ignored",
                                       h.url(kCancelPath, "sessionId=" + session.sessionId)})
                                     .reply();
        QCOMPARE(cancel.status, 200);
        QCOMPARE(cancel.body, QByteArray("ok"));
        // The cancelled record shows 0 transferred bytes and no saved paths, although a.txt was
        // already uploaded and stays on disk.
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.records[1].status, TransferStatus::cancelled);
        QCOMPARE(h.records[1].sessionId, session.sessionId);
        QCOMPARE(h.records[1].transferredBytes, 0);
        QVERIFY(h.records[1].savedPaths.isEmpty());
        QCOMPARE(h.savedNames(), QStringList{"a.txt"}); // a cancel deletes nothing

        // A second cancel of the same id still answers "ok" but adds no record, and the session no
        // longer takes uploads.
        const HttpReply again = curl({"-X", "POST", h.url(kCancelPath, "sessionId=" + session.sessionId)}).reply();
        QCOMPARE(again.status, 200);
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.upload(session.sessionId, "b", *session.tokenFor("b"), h.scratchFile("b", "b")).reply().status, 404);
    }

    // The spy is attached after the harness has started the server, so only the stop below should
    // change the port: the second start returns the same port and emits nothing.
    void startAndStop()
    {
        ReceiveHarness h;
        QSignalSpy portChanges(h.server.get(), &ReceiveServer::portChanged);
        QCOMPARE(await(h.server->start()), h.port); // a second start keeps the listener
        QCOMPARE(h.server->port(), h.port);
        const PrepareResponse session = h.acceptedOffer({fileEntry("a", "a.txt", 1)});

        await(h.server->stop());
        QCOMPARE(h.server->port(), 0);
        QCOMPARE(portChanges.size(), 1);
        QCOMPARE(h.server->sessionCount(), 0);
        // After stop nothing answers, so curl, capped at 2 seconds, collects no replies.
        QVERIFY(curl({QStringLiteral("--max-time"), "2", h.url(kInfoPath)}).replies.isEmpty());

        // A restart listens again, but sessions from before the stop are gone, so the old token
        // gets "unknown session".
        h.port = await(h.server->start());
        QVERIFY(h.port > 0);
        const HttpReply upload = h.upload(session.sessionId, "a", *session.tokenFor("a"), h.scratchFile("a", "a")).reply();
        QCOMPARE(upload.status, 404);
        QCOMPARE(upload.body, QByteArray("unknown session"));
        await(h.server->stop());
        await(h.server->stop()); // stopping a stopped server is harmless
    }

    // The local listener holds the default port first; the server must then listen elsewhere, and
    // the info body reports the port it actually got.
    void takenPreferredPortFallsBackToAnother()
    {
        QTcpServer squatter;
        // When the port cannot be taken here, the fallback cannot be forced, so the test is
        // skipped.
        if (!squatter.listen(QHostAddress::LocalHost, kDefaultPort))
            QSKIP("port 53317 is in use by something else on this machine");
        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.preferredPort = kDefaultPort;
        ReceiveHarness h(options);
        QVERIFY(h.port > 0);
        QVERIFY(h.port != kDefaultPort);
        QCOMPARE(h.server->port(), h.port);
        const HttpReply info = curl({h.url(kInfoPath)}).reply();
        QCOMPARE(json::parseObject(info.body)->value("port").toInt(), h.port);
    }

    // The port comes from this explicit start; if it is not the default, something else holds it
    // and the test is skipped.
    void preferredPortIsUsedWhenFree()
    {
        ReceiveServer::Options options = ReceiveHarness::loopbackOptions();
        options.preferredPort = kDefaultPort;
        ReceiveHarness h(options, false);
        const int port = await(h.server->start());
        if (port != kDefaultPort)
            QSKIP("port 53317 is in use by something else on this machine");
        QCOMPARE(h.server->port(), kDefaultPort);
    }
};

// Runs the tests with a non-GUI application object, which is enough for the sockets, processes and
// event loops used here.
QTEST_GUILESS_MAIN(TestReceiveServer)
#include "test_receive_server.moc"
