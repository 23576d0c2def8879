// The protocol documents: strict readers (missing or mistyped members fail, fractions
// truncate) and writers that keep the stated member order.
#include "core/errors.h"
#include "core/identity.h"
#include "test_support.h"
#include "core/json_writer.h"
#include "core/protocol.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QtTest>
#include <variant>

using namespace lk;

static QJsonObject obj(const char *json)
{
    auto o = json::parseObject(QByteArray(json));
    if (!o)
        qFatal("bad fixture %s", json);
    return *o;
}

class TestProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsDeviceInfo_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("platform"); // "<none>" when absent
        QTest::addColumn<int>("version");
        QTest::newRow("only id") << R"({"id":"x"})" << true << "Unknown" << 2 << 0 << "<none>" << 1;
        QTest::newRow("full") << R"({"id":"x","displayName":"A","kind":"desktop","platform":"windows","protocolVersion":1,"port":53317})"
                              << true << "A" << 1 << 53317 << "windows" << 1;
        QTest::newRow("fraction truncates") << R"({"id":"x","port":53317.9,"protocolVersion":2.7})" << true << "Unknown" << 2 << 53317 << "<none>" << 2;
        QTest::newRow("negative fraction toward zero") << R"({"id":"x","port":-3.9})" << true << "Unknown" << 2 << -3 << "<none>" << 1;
        QTest::newRow("kind letter case") << R"({"id":"x","kind":"Mobile"})" << true << "Unknown" << 2 << 0 << "<none>" << 1;
        QTest::newRow("mobile") << R"({"id":"x","kind":"mobile"})" << true << "Unknown" << 0 << 0 << "<none>" << 1;
        QTest::newRow("null name") << R"({"id":"x","displayName":null,"port":null})" << true << "Unknown" << 2 << 0 << "<none>" << 1;
        QTest::newRow("empty name stays") << R"({"id":"x","displayName":""})" << true << "" << 2 << 0 << "<none>" << 1;
        QTest::newRow("missing id") << R"({"displayName":"A"})" << false << "" << 0 << 0 << "" << 0;
        QTest::newRow("numeric id") << R"({"id":5})" << false << "" << 0 << 0 << "" << 0;
        QTest::newRow("number as name") << R"({"id":"x","displayName":3})" << false << "" << 0 << 0 << "" << 0;
        QTest::newRow("text as port") << R"({"id":"x","port":"53317"})" << false << "" << 0 << 0 << "" << 0;
        QTest::newRow("text as version") << R"({"id":"x","protocolVersion":"1"})" << false << "" << 0 << 0 << "" << 0;
        QTest::newRow("number as kind") << R"({"id":"x","kind":1})" << false << "" << 0 << 0 << "" << 0;
    }
    void readsDeviceInfo()
    {
        QFETCH(QString, doc);
        QFETCH(bool, ok);
        try {
            const LkDevice d = LkDevice::fromInfoJson(obj(doc.toUtf8().constData()), QStringLiteral("10.0.0.7"));
            QVERIFY2(ok, "reader should have failed");
            QFETCH(QString, name);
            QFETCH(int, kind);
            QFETCH(int, port);
            QFETCH(QString, platform);
            QFETCH(int, version);
            QCOMPARE(d.id, QStringLiteral("x"));
            QCOMPARE(d.displayName, name);
            QCOMPARE(int(d.kind), kind);
            QCOMPARE(d.port, port);
            QCOMPARE(d.platform.value_or(QStringLiteral("<none>")), platform);
            QCOMPARE(d.protocolVersion, version);
            QCOMPARE(d.address, QStringLiteral("10.0.0.7"));
        } catch (const FormatError &) {
            QVERIFY2(!ok, "reader failed on a good document");
        }
    }

    void readsPrepareDocuments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("doc");
        QTest::addColumn<bool>("ok");
        QTest::newRow("request") << "request" << R"({"sender":{"id":"a"},"files":[{"id":"1","name":"a.txt","size":3,"mime":null}]})" << true;
        QTest::newRow("request empty files") << "request" << R"({"sender":{"id":"a"},"files":[]})" << true;
        QTest::newRow("request no sender") << "request" << R"({"files":[]})" << false;
        QTest::newRow("request sender array") << "request" << R"({"sender":[],"files":[]})" << false;
        QTest::newRow("request files object") << "request" << R"({"sender":{},"files":{}})" << false;
        QTest::newRow("request file not object") << "request" << R"({"sender":{},"files":[1]})" << false;
        QTest::newRow("entry missing size") << "request" << R"({"sender":{},"files":[{"id":"1","name":"a"}]})" << false;
        QTest::newRow("entry size text") << "request" << R"({"sender":{},"files":[{"id":"1","name":"a","size":"3"}]})" << false;
        QTest::newRow("entry size negative") << "request" << R"({"sender":{},"files":[{"id":"1","name":"a","size":-5}]})" << false;
        QTest::newRow("entry size zero") << "request" << R"({"sender":{},"files":[{"id":"1","name":"a","size":0}]})" << true;
        QTest::newRow("entry mime number") << "request" << R"({"sender":{},"files":[{"id":"1","name":"a","size":3,"mime":4}]})" << false;
        QTest::newRow("empty object") << "request" << R"({})" << false;
        QTest::newRow("response") << "response" << R"({"sessionId":"s","fileTokens":{"1":"t"}})" << true;
        QTest::newRow("response empty tokens") << "response" << R"({"sessionId":"s","fileTokens":{}})" << true;
        QTest::newRow("response token number") << "response" << R"({"sessionId":"s","fileTokens":{"1":2}})" << false;
        QTest::newRow("response no tokens") << "response" << R"({"sessionId":"s"})" << false;
        QTest::newRow("response session null") << "response" << R"({"sessionId":null,"fileTokens":{}})" << false;
    }
    void readsPrepareDocuments()
    {
        QFETCH(QString, kind);
        QFETCH(QString, doc);
        QFETCH(bool, ok);
        const QJsonObject o = obj(doc.toUtf8().constData());
        bool read = true;
        try {
            if (kind == QLatin1String("request"))
                PrepareRequest::fromJson(o);
            else
                PrepareResponse::fromJson(o);
        } catch (const FormatError &) {
            read = false;
        }
        QCOMPARE(read, ok);
    }

    void writesInStatedOrderAndRoundTrips()
    {
        FileEntry plain{QStringLiteral("f1"), QStringLiteral("a \"b\".txt"), 5000000000LL, std::nullopt, QStringLiteral("/tmp/x")};
        QCOMPARE(plain.toJson(), QByteArray("{\"id\":\"f1\",\"name\":\"a \\\"b\\\".txt\",\"size\":5000000000,\"mime\":null}"));
        const FileEntry back = FileEntry::fromJson(obj(plain.toJson().constData()));
        QCOMPARE(back.mime, std::nullopt);
        QCOMPARE(back.localPath, std::nullopt); // never written
        QCOMPARE(back.size, 5000000000LL);

        FileEntry typed{QStringLiteral("f2"), QStringLiteral("名字.png"), 0, QStringLiteral("image/png"), std::nullopt};
        PrepareRequest request;
        request.sender = obj(R"({"protocolVersion":1,"kind":"desktop","id":"me","platform":"windows","displayName":"Me"})");
        request.files = {plain, typed};
        const QByteArray json = request.toJson();
        QVERIFY(json.startsWith(R"({"sender":{"id":"me","displayName":"Me","kind":"desktop","platform":"windows","protocolVersion":1},"files":[)"));
        const PrepareRequest again = PrepareRequest::fromJson(obj(json.constData()));
        QCOMPARE(again.files.size(), 2);
        QCOMPARE(again.files[1].name, QStringLiteral("名字.png"));
        QCOMPARE(again.files[1].mime, std::optional<QString>(QStringLiteral("image/png")));
        QCOMPARE(again.sender, request.sender);

        PrepareResponse response{QStringLiteral("s"), {{QStringLiteral("z"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}}};
        QCOMPARE(response.toJson(), QByteArray(R"({"sessionId":"s","fileTokens":{"z":"1","a":"2"}})"));
        const PrepareResponse r2 = PrepareResponse::fromJson(obj(response.toJson().constData()));
        QCOMPARE(r2.tokenFor(QStringLiteral("z")), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(r2.tokenFor(QStringLiteral("missing")), std::nullopt);
    }

    // The quick reader of prepare documents against the full one: the same request, or the
    // same failure, whatever the text.
    void prepareTextReadsAsTheDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray sender = R"("sender":{"id":"s","displayName":"S","port":53317,"extra":[1,{"a":null}]})";
        const auto doc = [&](const QByteArray &files) { return "{" + sender + ",\"files\":[" + files + "]}"; };
        const QByteArray plain = R"({"id":"f1","name":"a.txt","size":12,"mime":"text/plain"})";
        QTest::newRow("plain") << doc(plain + "," + R"({"id":"f2","name":"b","size":0,"mime":null})");
        QTest::newRow("spaced") << QByteArray(" \r\n{ " + sender + " ,\t\"files\" : [ " + plain + " ] }\n ");
        QTest::newRow("no files") << doc("");
        QTest::newRow("members in any order, others ignored")
            << doc(R"({"mime":null,"x":{"y":[true,false,null,"z",12]},"size":5,"name":"n","id":"i"})");
        QTest::newRow("mime missing") << doc(R"({"id":"f","name":"n","size":1})");
        QTest::newRow("escape in name") << doc("{\"id\":\"f\",\"name\":\"a\\\"b\\u00e9\",\"size\":1}");
        QTest::newRow("non-ASCII name") << doc("{\"id\":\"f\",\"name\":\"\xe5\x90\x8d\",\"size\":1}");
        QTest::newRow("control in name") << doc("{\"id\":\"f\",\"name\":\"a\tb\",\"size\":1}");
        QTest::newRow("DEL in name") << doc("{\"id\":\"f\",\"name\":\"a\x7f\",\"size\":1}");
        QTest::newRow("negative size") << doc(R"({"id":"f","name":"n","size":-5})");
        QTest::newRow("fraction") << doc(R"({"id":"f","name":"n","size":1.9})");
        QTest::newRow("exponent") << doc(R"({"id":"f","name":"n","size":1e3})");
        QTest::newRow("15 digits") << doc(R"({"id":"f","name":"n","size":999999999999999})");
        QTest::newRow("19 digits") << doc(R"({"id":"f","name":"n","size":9300000000000000000})");
        QTest::newRow("leading zero") << doc(R"({"id":"f","name":"n","size":012})");
        QTest::newRow("size as text") << doc(R"({"id":"f","name":"n","size":"12"})");
        QTest::newRow("id missing") << doc(R"({"name":"n","size":1})");
        QTest::newRow("empty entry") << doc("{}");
        QTest::newRow("id repeated") << doc(R"({"id":"a","id":"b","name":"n","size":1})");
        QTest::newRow("mime repeated") << doc(R"({"id":"a","name":"n","size":1,"mime":null,"mime":"x"})");
        QTest::newRow("mime a number") << doc(R"({"id":"a","name":"n","size":1,"mime":3})");
        QTest::newRow("entry not an object") << doc("[1]");
        QTest::newRow("files repeated") << QByteArray("{" + sender + ",\"files\":[],\"files\":[" + plain + "]}");
        QTest::newRow("files not an array") << QByteArray("{" + sender + ",\"files\":{}}");
        QTest::newRow("sender not an object") << QByteArray(R"({"sender":"s","files":[]})");
        QTest::newRow("sender missing") << QByteArray(R"({"files":[]})");
        QTest::newRow("trailing comma") << doc(plain + ",");
        QTest::newRow("garbage after") << doc(plain) + "x";
        QTest::newRow("truncated") << doc(plain).chopped(2);
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bad literal") << doc(R"({"id":"f","name":"n","size":1,"x":nul})");
        QTest::newRow("deep nesting") << doc(R"({"id":"f","name":"n","size":1,"x":)" + QByteArray(40, '[')
                                             + QByteArray(40, ']') + "}");
        QTest::newRow("byte order mark") << "\xef\xbb\xbf" + doc(plain);
    }

    void prepareTextReadsAsTheDocument()
    {
        QFETCH(QByteArray, text);
        const auto outcome = [](auto read) -> std::variant<QString, std::optional<PrepareRequest>> {
            try {
                return read();
            } catch (const FormatError &error) {
                return error.message();
            }
        };
        const auto quick = outcome([&] { return PrepareRequest::fromJsonText(text); });
        const auto full = outcome([&]() -> std::optional<PrepareRequest> {
            const std::optional<QJsonObject> document = json::parseObject(text);
            return document ? std::optional(PrepareRequest::fromJson(*document)) : std::nullopt;
        });
        QCOMPARE(quick.index(), full.index());
        if (quick.index() == 0) {
            QCOMPARE(std::get<0>(quick), std::get<0>(full));
            return;
        }
        const auto &a = std::get<1>(quick), &b = std::get<1>(full);
        QCOMPARE(a.has_value(), b.has_value());
        if (a) {
            QCOMPARE(a->sender, b->sender);
            QCOMPARE(a->files, b->files);
        }
    }

    void writesStringsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("named escapes") << QStringLiteral("\n\r\t\b\f") << QByteArray("\"\\n\\r\\t\\b\\f\"");
        QTest::newRow("other controls") << QString::fromUtf8("\x01\x1f\x7f", 3) << QByteArray("\"\\u0001\\u001f\x7f\"");
        QTest::newRow("nul") << QString(QChar(0)) << QByteArray("\"\\u0000\"");
        QTest::newRow("non-ASCII after ASCII") << QStringLiteral("photo \"名字\"\n.png")
                                               << QByteArray("\"photo \\\"\xe5\x90\x8d\xe5\xad\x97\\\"\\n.png\"");
        QTest::newRow("pair outside the BMP") << QString::fromUtf8("x\xf0\x9f\x98\x80") << QByteArray("\"x\xf0\x9f\x98\x80\"");
        QTest::newRow("long") << QString(5000, QLatin1Char('"')) << "\"" + QByteArray("\\\"").repeated(5000) + "\"";
    }

    void writesStringsEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QByteArray out("[");
        JsonWriter::appendString(out, text);
        QCOMPARE(out.mid(1), written);
        out.append(']');
        const QJsonDocument back = QJsonDocument::fromJson(out);
        QCOMPARE(back.array().at(0).toString(), text);
    }

    void deviceInfoDocumentInBothForms()
    {
        test::TempPreferences prefs;
        Identity me(QStringLiteral("id-1"), QStringLiteral("Café \"x\""), prefs.get());
        QCOMPARE(deviceInfoJson(me, 53317),
                 QByteArray("{\"id\":\"id-1\",\"displayName\":\"Café \\\"x\\\"\",\"kind\":\"desktop\",\"platform\":\"linux\",\"protocolVersion\":1,\"port\":53317}"));
        QCOMPARE(deviceInfoJson(me, std::nullopt),
                 QByteArray("{\"id\":\"id-1\",\"displayName\":\"Café \\\"x\\\"\",\"kind\":\"desktop\",\"platform\":\"linux\",\"protocolVersion\":1}"));
        const LkDevice sender = LkDevice::fromInfoJson(obj(deviceInfoJson(me, std::nullopt).constData()), QStringLiteral("1.2.3.4"));
        QCOMPARE(sender.port, 0);
        QCOMPARE(sender.kind, DeviceKind::desktop);
    }

    void devicesAreEqualById()
    {
        LkDevice a{QStringLiteral("same"), QStringLiteral("A"), DeviceKind::mobile, QStringLiteral("10.0.0.1"), 1};
        LkDevice b{QStringLiteral("same"), QStringLiteral("B"), DeviceKind::desktop, QStringLiteral("10.0.0.2"), 2};
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<LkDevice>({a, b}).size(), 1);
        LkDevice v6{QStringLiteral("v6"), {}, DeviceKind::unknown, QStringLiteral("fe80::1"), 53317};
        QCOMPARE(v6.baseUrl(), QStringLiteral("http://fe80::1:53317"));
    }

    void uuidsAreLowerCaseVersion4()
    {
        const QString u = newUuid();
        QCOMPARE(u.size(), 36);
        QCOMPARE(u, u.toLower());
        QCOMPARE(u.at(14), QLatin1Char('4'));
        QVERIFY(newUuid() != u);

        // Many at once: the same form, each different, and parsed back by QUuid as version 4.
        const QList<QString> many = newUuids(1000);
        QCOMPARE(many.size(), 1000);
        QCOMPARE(QSet<QString>(many.cbegin(), many.cend()).size(), 1000);
        for (const QString &each : many) {
            const QUuid parsed(each);
            QCOMPARE(parsed.toString(QUuid::WithoutBraces), each);
            QCOMPARE(parsed.version(), QUuid::Random);
            QCOMPARE(parsed.variant(), QUuid::DCE);
        }
        QVERIFY(newUuids(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProtocol)
#include "test_protocol.moc"
