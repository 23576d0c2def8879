// What happens to names and attributes before they go on the wire, and how TXT
// strings are read back.
#include "discovery/dns_sd_rules.h"
#include "discovery/mdns/naming.h"
#include <QtTest>

using namespace lk;
using Attributes = QList<std::pair<QString, QString>>;

class TestDnsSdRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows cover the kept forms, the rewritten forms, and each refusal rule.
    void serviceTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("ours") << "_larkspire._tcp" << "_larkspire._tcp";
        QTest::newRow("udp kept") << "_x1._udp" << "_x1._udp";
        // An unknown protocol is replaced by _udp.
        QTest::newRow("other protocol") << "_larkspire._sctp" << "_larkspire._udp";
        // The 17-character name part is cut to 15.
        QTest::newRow("cut to 15") << "_abcdefghijklmnopq._tcp" << "_abcdefghijklmno._tcp";
        // Cutting to 15 leaves "abcdefghijklmn-", which ends in a hyphen and is refused rather
        // than trimmed further.
        QTest::newRow("cut leaves a hyphen at the end") << "_abcdefghijklmn-q._tcp" << "";
        QTest::newRow("no underscore") << "larkspire._tcp" << "";
        QTest::newRow("three labels") << "_a._b._tcp" << "";
        QTest::newRow("no letter") << "_123._tcp" << "";
        QTest::newRow("leading hyphen") << "_-ab._tcp" << "";
        QTest::newRow("double hyphen") << "_a--b._tcp" << "";
        QTest::newRow("bad character") << "_a_b._tcp" << "";
        QTest::newRow("empty name") << "_._tcp" << "";
    }
    void serviceTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        const auto normalized = normalizedServiceType(type);
        // A refusal is compared as an empty string.
        QCOMPARE(normalized.value_or(QString()), expected);
    }

    void attributeKeysAreCleanedAndOrderKept()
    {
        // Spaces, '=', tabs and non-ASCII are removed from keys, so "dis play=Name" becomes
        // "displayName". A key left empty, like "üé ", drops its pair, while '~' survives.
        const Attributes in = {{"id", "1"}, {"dis play=Name", "x"}, {"üé ", "dropped"}, {"ünï", "n"}, {"kind", "desktop"}, {"a\tb~", "y"}};
        const Attributes expected = {{"id", "1"}, {"displayName", "x"}, {"n", "n"}, {"kind", "desktop"}, {"ab~", "y"}};
        QCOMPARE(cleanedAttributes(in), expected);
    }

    void valuesAreShortenedToFitOneString_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // 255 bytes minus "displayName=" (12 bytes) leaves 243 bytes for the value.
        QTest::newRow("300 ASCII characters keep 243") << QString(300, 'a') << QString(243, 'a');
        // é is two bytes in UTF-8: 243 / 2 rounds down to 121.
        QTest::newRow("two-byte characters keep 121") << QString(200, QChar(0xE9)) << QString(121, QChar(0xE9));
        // Three-byte characters: 243 / 3 = 81.
        QTest::newRow("three-byte characters keep 81") << QString(100, QChar(0x4E2D)) << QString(81, QChar(0x4E2D));
        QString emoji;
        for (int i = 0; i < 70; ++i)
            emoji += QStringLiteral("🙂"); // 4 bytes each
        // Each emoji is two QChars. 60 of them take 240 bytes, and a 61st would make 244, so 120
        // QChars remain.
        QTest::newRow("surrogate pairs are never split") << emoji << emoji.left(120);
        QTest::newRow("short value unchanged") << "Anna" << "Anna";
    }
    void valuesAreShortenedToFitOneString()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const auto cleaned = cleanedAttributes({{"displayName", value}});
        QCOMPARE(cleaned.first().second, expected);
        // The whole key=value string must fit in one 255-byte TXT string.
        QVERIFY(("displayName=" + cleaned.first().second).toUtf8().size() <= 255);
    }

    void instanceLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("dots stay literal") << "Anna's Mac. Office" << QByteArray("Anna's Mac. Office");
        // Tab, newline and DEL become spaces, giving " Anna PC ", which is then trimmed.
        QTest::newRow("controls become spaces, then trimmed") << "\tAnna\nPC\x7f" << QByteArray("Anna PC");
        // A name with nothing left after trimming gets the fixed fallback label.
        QTest::newRow("nothing left") << " \t " << QByteArray("Larkspire Duzi");
        // A label is limited to 63 bytes.
        QTest::newRow("300 ASCII characters") << QString(300, 'a') << QByteArray(63, 'a');
        // 31 two-byte characters are 62 bytes; a 32nd would not fit.
        QTest::newRow("multi-byte cut at a character") << QString(40, QChar(0xE9)) << QString(31, QChar(0xE9)).toUtf8();
        // e + combining acute is one grapheme: never separated.
        QTest::newRow("grapheme kept whole") << QString(62, 'a') + QStringLiteral("e\u0301") << QByteArray(62, 'a');
        // e + U+0301 is composed to the single U+00E9.
        QTest::newRow("NFC") << QStringLiteral("e\u0301") << QStringLiteral("\u00e9").toUtf8();
    }
    void instanceLabels()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, label);
        QCOMPARE(mdns::instanceLabel(name), label);
    }

    void renamedLabelsStillFit()
    {
        // Renaming appends " (n)".
        QCOMPARE(mdns::renamedInstanceLabel(QStringLiteral("Anna"), 2), QByteArray("Anna (2)"));
        // 100 é are 200 bytes, so the name is cut until the label plus " (12)" fits in 63 bytes.
        const QByteArray long2 = mdns::renamedInstanceLabel(QString(100, QChar(0xE9)), 12);
        QVERIFY(long2.size() <= 63);
        QVERIFY(long2.endsWith(" (12)"));
        QVERIFY(QString::fromUtf8(long2).toUtf8() == long2); // still valid UTF-8
    }

    void txtStringsAreReadAsTheyShouldBe()
    {
        // A key without '=' gets an empty value, and "a=b=c" splits at the first '='. "ID=2" is
        // dropped because the key id was already seen, ignoring case. An empty key and an empty
        // string are dropped too.
        const Attributes decoded = mdns::decodeTxt({"id=1", "a=b=c", "flag", "ID=2", "=orphan", "", "empty="});
        const Attributes expected = {{"id", "1"}, {"a", "b=c"}, {"flag", ""}, {"empty", ""}};
        QCOMPARE(decoded, expected);
        // An empty value is still encoded with its '=', and pair order is kept.
        QCOMPARE(mdns::encodeTxt({{"displayName", ""}, {"id", "x"}}), (QList<QByteArray>{"displayName=", "id=x"}));
    }
};

QTEST_GUILESS_MAIN(TestDnsSdRules)
#include "test_dns_sd_rules.moc"
