// The message codec on hand-made and hostile packets.
#include "discovery/mdns/wire.h"
#include <QRandomGenerator>
#include <QtTest>

using namespace lk::mdns;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Header with the given counts, flags 0x8400 (response, authoritative).
QByteArray header(int qd, int an, int ns = 0, int ar = 0, quint16 flags = 0x8400)
{
    QByteArray h(12, '\0');
    h[2] = char(flags >> 8);
    h[3] = char(flags & 0xFF);
    h[5] = char(qd);
    h[7] = char(an);
    h[9] = char(ns);
    h[11] = char(ar);
    return h;
}

const Name kType = {"_larkspire", "_tcp", "local"};

} // namespace

class TestMdnsWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsHandMadeResponseWithCompression()
    {
        // PTR _larkspire._tcp.local -> "Anna's Mac. Office" (one label with a dot),
        // the target's suffix compressed to offset 12; then an A record for a host
        // whose "local" is compressed to offset 28.
        QByteArray p = header(0, 2);
        p += hex("0a") + "_larkspire" + hex("04") + "_tcp" + hex("05") + "local" + hex("00");
        p += hex("000c 0001 00001194");
        const QByteArray label = "Anna's Mac. Office";
        p += hex("0015") + char(label.size()) + label + hex("c00c");
        p += hex("04") + "host" + hex("c01c") + hex("0001 8001 00000078 0004 0a4d0001");
        const auto m = parseMessage(p);
        QVERIFY(m);
        QVERIFY(m->isResponse());
        QCOMPARE(m->answers.size(), 2);
        const Record &ptr = m->answers[0];
        QCOMPARE(ptr.type, rrtype::PTR);
        QCOMPARE(ptr.ttl, 4500u);
        QCOMPARE(ptr.target, (Name{label, "_larkspire", "_tcp", "local"}));
        const Record &a = m->answers[1];
        QCOMPARE(a.name, (Name{"host", "local"}));
        QVERIFY(a.cacheFlush);
        QCOMPARE(a.cls, kClassIn);
        QCOMPARE(a.address().toString(), QStringLiteral("10.77.0.1"));
    }

    void readsACapturedThirdPartyAnswer()
    {
        // Captured between two namespaces: another stack's answer to our PTR query, whose
        // NSEC type bitmaps do not follow the window format. We never use them, and
        // refusing them would lose the whole answer.
        const QByteArray p = hex(
            "0000840000000001000000040a5f6c61726b7370697265045f746370056c6f63616c00000c000100001194000a07"
            "5a632050656572c00cc02d00218001000000780010000000001092077a632d70656572c01cc049002f8001000011"
            "94000ac0490000000400000008c049000180010000007800040a4d0002c02d001080010000119400070669643d7a"
            "6331");
        const auto m = parseMessage(p);
        QVERIFY(m);
        QCOMPARE(m->answers.first().target, (Name{"Zc Peer", "_larkspire", "_tcp", "local"}));
        QCOMPARE(m->additionals.size(), 4);
        QCOMPARE(m->additionals[0].port, 4242);
        QCOMPARE(m->additionals[0].target, (Name{"zc-peer", "local"}));
        QCOMPARE(m->additionals[2].address().toString(), QStringLiteral("10.77.0.2"));
        QCOMPARE(m->additionals[3].txt, QList<QByteArray>{"id=zc1"});
    }

    void roundTripsEveryTypeAndOddLabels()
    {
        const QByteArray longLabel(63, 'x');
        Name longName;
        for (int i = 0; i < 3; ++i)
            longName.append(QByteArray(63, char('a' + i)));
        longName.append(QByteArray(61, 'z')); // 4 * 64 - 2 + 1 = 255 bytes encoded
        QCOMPARE(encodedNameLength(longName), 255);

        const Name instance = joinNames({QStringLiteral("Peer A. ünï 🙂").toUtf8()}, kType);
        const Name host = {"larkspire-0a0b0c0d", "local"};
        Message m;
        m.flags = kFlagResponse | kFlagAuthoritative;
        m.answers.append(Record::ptr(kType, instance, 4500));
        m.answers.append(Record::srv(instance, 53317, host, 120));
        m.answers.append(Record::txtRecord(instance, {"id=1", "displayName=Peer A. ünï", "a=b=c", "flag"}, 4500));
        m.answers.append(Record::txtRecord({longLabel, "local"}, {}, 4500));
        m.answers.append(Record::a(host, QHostAddress(QStringLiteral("10.77.0.1")), 120));
        m.answers.append(Record::ptr(longName, host, 10));
        Record aaaa;
        aaaa.name = host;
        aaaa.type = rrtype::AAAA;
        aaaa.rdata = QByteArray(16, '\x01');
        m.additionals.append(aaaa);
        Record nsec;
        nsec.name = host;
        nsec.type = rrtype::NSEC;
        nsec.target = host;
        nsec.bitmap = hex("0004 40000008");
        nsec.updateRdata();
        m.additionals.append(nsec);

        const QByteArray bytes = writeMessage(m);
        const auto back = parseMessage(bytes);
        QVERIFY(back);
        QCOMPARE(back->answers.size(), m.answers.size());
        QCOMPARE(back->additionals.size(), 2);
        for (int i = 0; i < m.answers.size(); ++i) {
            QVERIFY2(back->answers[i].sameData(m.answers[i]), qPrintable(QString::number(i)));
            QCOMPARE(back->answers[i].ttl, m.answers[i].ttl);
            QCOMPARE(back->answers[i].cacheFlush, m.answers[i].cacheFlush);
            QCOMPARE(back->answers[i].name, m.answers[i].name); // byte-exact, case kept
        }
        QCOMPARE(back->answers[3].rdata, QByteArray(1, '\0')); // empty TXT is one zero byte
        QVERIFY(back->additionals[1].sameData(nsec));
        // Compression really happened: the instance suffix is written once.
        QCOMPARE(bytes.count("_larkspire"), 1);
    }

    void splitsKnownAnswersOverTruncatedPackets()
    {
        Message query;
        query.questions.append(Question{kType, rrtype::PTR, kClassIn, false});
        for (int i = 0; i < 60; ++i)
            query.answers.append(Record::ptr(kType, joinNames({QByteArray(40, char('a' + i % 26)) + QByteArray::number(i)}, kType), 4500));
        const auto packets = writeMessages(query, 1472);
        QVERIFY(packets.size() >= 2);
        int answers = 0;
        for (int i = 0; i < packets.size(); ++i) {
            QVERIFY(packets[i].size() <= 1472);
            const auto m = parseMessage(packets[i]);
            QVERIFY(m);
            QCOMPARE(m->isTruncated(), i + 1 < packets.size());
            QCOMPARE(m->questions.size(), i == 0 ? 1 : 0);
            answers += int(m->answers.size());
        }
        QCOMPARE(answers, 60);
    }

    // A query's authority records (a probe's proposals) stay authority records in the
    // first packet, after the known answers that fit there.
    void probeWithKnownAnswersKeepsItsSections()
    {
        Message probe;
        probe.questions.append(Question{{"x", "_larkspire", "_tcp", "local"}, rrtype::ANY, kClassIn, false});
        for (int i = 0; i < 80; ++i)
            probe.answers.append(Record::ptr(kType, joinNames({"known " + QByteArray::number(i)}, kType), 4500));
        probe.authorities.append(Record::srv({"x", "_larkspire", "_tcp", "local"}, 4242, {"host", "local"}, 120));
        probe.authorities.append(Record::txtRecord({"x", "_larkspire", "_tcp", "local"}, {QByteArray(300, 't')}, 4500));
        const auto packets = writeMessages(probe, 1472);
        QVERIFY(packets.size() >= 2);
        int answers = 0;
        for (int i = 0; i < packets.size(); ++i) {
            QVERIFY(packets[i].size() <= 1472);
            const auto m = parseMessage(packets[i]);
            QVERIFY(m);
            QCOMPARE(m->authorities.size(), i == 0 ? 2 : 0);
            answers += int(m->answers.size());
            for (const auto &r : m->answers)
                QCOMPARE(r.type, rrtype::PTR);
        }
        QCOMPARE(answers, 80);
        QVERIFY(parseMessage(packets[0])->authorities[0].sameData(probe.authorities[0]));
    }

    // A response too large for one packet becomes several complete responses: each within
    // the size asked for, TC clear, every answer once, and each answer in the same packet
    // as the records that complete it (a pointer's SRV and TXT, the SRV's address).
    void splitsResponsesIntoCompletePackets_data()
    {
        QTest::addColumn<int>("services");
        QTest::addColumn<int>("txtBytes");
        QTest::addColumn<int>("maxBytes");
        QTest::newRow("one service fits") << 1 << 100 << 1472;
        QTest::newRow("200 services") << 200 << 100 << 1472;
        QTest::newRow("200 services, 9000-byte limit") << 200 << 100 << 9000;
        QTest::newRow("a group larger than a packet") << 3 << 1600 << 1472;
    }
    void splitsResponsesIntoCompletePackets()
    {
        QFETCH(int, services);
        QFETCH(int, txtBytes);
        QFETCH(int, maxBytes);
        const Name host = {"larkspire-0a0b0c0d", "local"};
        Message m;
        m.flags = kFlagResponse | kFlagAuthoritative;
        for (int i = 0; i < services; ++i) {
            const Name instance = joinNames({"Peer number " + QByteArray::number(i)}, kType);
            m.answers.append(Record::ptr(kType, instance, 4500));
            m.additionals.append(Record::srv(instance, quint16(4000 + i), host, 120));
            QList<QByteArray> txt = {"id=" + QByteArray::number(i)};
            for (int left = txtBytes; left > 0; left -= 200)
                txt.append(QByteArray(qMin(left, 200), 'v'));
            m.additionals.append(Record::txtRecord(instance, txt, 4500));
        }
        m.additionals.append(Record::a(host, QHostAddress(QStringLiteral("198.18.0.1")), 120));

        const auto packets = writeMessages(m, maxBytes);
        QHash<QByteArray, int> seen;
        for (const QByteArray &packet : packets) {
            QVERIFY(packet.size() <= qMin(maxBytes, 9000 - 28));
            const auto p = parseMessage(packet);
            QVERIFY(p);
            QVERIFY(p->isResponse() && !p->isTruncated());
            QVERIFY(p->questions.isEmpty());
            QVERIFY(!p->answers.isEmpty());
            auto has = [&](quint16 type, const Name &name) {
                return std::any_of(p->additionals.begin(), p->additionals.end(),
                                   [&](const Record &r) { return r.type == type && sameName(r.name, name); });
            };
            for (const Record &ptr : p->answers) {
                ++seen[nameKey(ptr.target)];
                if (txtBytes < maxBytes) {
                    QVERIFY(has(rrtype::SRV, ptr.target));
                    QVERIFY(has(rrtype::TXT, ptr.target));
                    QVERIFY(has(rrtype::A, host));
                }
            }
        }
        QCOMPARE(int(seen.size()), services);
        for (int count : std::as_const(seen))
            QCOMPARE(count, 1);
        if (services == 1)
            QCOMPARE(packets.size(), 1);
        else if (txtBytes < maxBytes && maxBytes == 1472)
            QVERIFY(packets.size() >= services * 150 / 1472); // packed, not one service a packet
    }

    // A record over the largest datagram is left out rather than sent oversize or cut.
    void recordTooLargeForAnyDatagramIsLeftOut()
    {
        Message m;
        m.flags = kFlagResponse | kFlagAuthoritative;
        const Name instance = joinNames({"Big"}, kType);
        QList<QByteArray> strings;
        for (int i = 0; i < 40; ++i)
            strings.append(QByteArray(250, 'b'));
        m.answers.append(Record::txtRecord(instance, strings, 4500)); // about 10 KB
        m.answers.append(Record::srv(instance, 4242, {"h", "local"}, 120));
        const auto packets = writeMessages(m, 1472);
        QCOMPARE(packets.size(), 1);
        const auto p = parseMessage(packets[0]);
        QVERIFY(p);
        QCOMPARE(p->answers.size(), 1);
        QCOMPARE(p->answers[0].type, rrtype::SRV);
    }

    void rejectsHostilePackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        const QByteArray ptrName = hex("03") + "foo" + hex("00");
        auto record = [](const QByteArray &name, const char *typeClassTtl, const QByteArray &rdata) {
            return name + hex(typeClassTtl) + char(rdata.size() >> 8) + char(rdata.size() & 0xFF) + rdata;
        };
        QTest::newRow("truncated header") << hex("0000 8400 0000");
        QTest::newRow("counts the data cannot hold") << header(0, 200) + record(ptrName, "0001 0001 00000078", hex("0a000001"));
        QTest::newRow("label overruns the packet") << header(1, 0, 0, 0, 0) + hex("3f") + "abc";
        QTest::newRow("0x40 label type") << header(1, 0, 0, 0, 0) + hex("41 61 00 000c 0001");
        QTest::newRow("0x80 label type") << header(1, 0, 0, 0, 0) + hex("81 61 00 000c 0001");
        QTest::newRow("pointer to itself") << header(1, 0, 0, 0, 0) + hex("c00c 000c 0001");
        // The first question's label hides two pointers, 13 -> 15 and 15 -> 13; the
        // second question points at 13 and would go round for ever.
        QTest::newRow("pointer loop A->B->A") << header(2, 0, 0, 0, 0) + hex("04 c00f c00d 00 000c 0001 c00d 000c 0001");
        QTest::newRow("forward pointer") << header(1, 0, 0, 0, 0) + hex("c012 000c 0001 0000 0161 00");
        QTest::newRow("pointer past the end") << header(1, 0, 0, 0, 0) + hex("c0ff 000c 0001");
        QTest::newRow("rdlength past the end") << header(0, 1) + ptrName + hex("0001 0001 00000078 0010 0a000001");
        QTest::newRow("A not 4 bytes") << header(0, 1) + record(ptrName, "0001 0001 00000078", hex("0a0000"));
        QTest::newRow("AAAA not 16 bytes") << header(0, 1) + record(ptrName, "001c 0001 00000078", hex("0a000001"));
        QTest::newRow("SRV under 7 bytes") << header(0, 1) + record(ptrName, "0021 0001 00000078", hex("000000001234"));
        QTest::newRow("SRV target overruns its data") << header(0, 1) + record(ptrName, "0021 0001 00000078", hex("00000000123403666f"));
        QTest::newRow("TXT string overruns its data") << header(0, 1) + record(ptrName, "0010 0001 00001194", hex("05616263"));
        QTest::newRow("PTR data longer than its name") << header(0, 1) + record(ptrName, "000c 0001 00001194", hex("0161 00 ff"));
        QTest::newRow("non-zero opcode") << header(0, 0, 0, 0, 0x2800);
        QTest::newRow("non-zero rcode") << header(0, 0, 0, 0, 0x8403);
        QByteArray longName;
        for (int i = 0; i < 5; ++i)
            longName += char(60) + QByteArray(60, 'n');
        QTest::newRow("name over 255 bytes") << header(1, 0, 0, 0, 0) + longName + hex("00 000c 0001");
        QTest::newRow("over 9000 bytes") << header(0, 0) + QByteArray(9000, '\0');
    }

    void rejectsHostilePackets()
    {
        QFETCH(QByteArray, packet);
        QVERIFY(!parseMessage(packet));
    }

    void randomBytesNeverCrash()
    {
        QRandomGenerator rng(42);
        const QByteArray valid = writeMessage([] {
            Message m;
            m.flags = kFlagResponse;
            m.answers.append(Record::srv({"x", "_larkspire", "_tcp", "local"}, 1, {"h", "local"}, 120));
            return m;
        }());
        for (int i = 0; i < 3000; ++i) {
            QByteArray p = (i % 2) ? valid : QByteArray(12 + int(rng.bounded(200)), '\0');
            for (int j = 0; j < 1 + int(rng.bounded(8)); ++j)
                p[int(rng.bounded(int(p.size())))] = char(rng.bounded(256));
            parseMessage(p); // must return, whatever it returns
        }
    }
};

QTEST_GUILESS_MAIN(TestMdnsWire)
#include "test_mdns_wire.moc"
