#include "core/formatting.h"
#include <QtTest>
#include <limits>

class TestFormatting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        const qint64 KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
        // The documented table.
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("largest bytes") << qint64(1023) << "1023 B";
        QTest::newRow("1 KB") << KB << "1.0 KB";
        QTest::newRow("1.25 KB half up") << qint64(1280) << "1.3 KB";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.5 KB";
        QTest::newRow("9.949 KB") << qint64(10188) << "9.9 KB";
        QTest::newRow("9.950 KB keeps a decimal") << qint64(10189) << "10.0 KB";
        QTest::newRow("10 KB") << 10 * KB << "10 KB";
        QTest::newRow("10.5 KB half up") << qint64(10752) << "11 KB";
        QTest::newRow("just under 1 MB") << MB - 1 << "1024 KB";
        QTest::newRow("1 MB") << MB << "1.0 MB";
        QTest::newRow("1024 TB stays in TB") << TB * KB << "1024 TB";
        // Exact halves in every unit round up; a hair below rounds down, a hair above up.
        QTest::newRow("1.05 KB is not exact") << qint64(1075) << "1.0 KB";   // 1.0498
        QTest::newRow("1.35 KB below half") << qint64(1382) << "1.3 KB";     // 1.3496
        QTest::newRow("3.75 MB half up") << 3 * MB + 3 * MB / 4 << "3.8 MB";
        QTest::newRow("2.25 GB half up") << 2 * GB + GB / 4 << "2.3 GB";
        QTest::newRow("2.25 GB minus a byte") << 2 * GB + GB / 4 - 1 << "2.2 GB";
        QTest::newRow("12.5 TB half up") << 12 * TB + TB / 2 << "13 TB";
        QTest::newRow("12.5 TB minus a byte") << 12 * TB + TB / 2 - 1 << "12 TB";
        QTest::newRow("0.5 up to 10 units") << 10 * MB - MB / 20 << "10.0 MB";
        QTest::newRow("1023.5 MB") << 1023 * MB + MB / 2 << "1024 MB";
        QTest::newRow("1 GB") << GB << "1.0 GB";
        QTest::newRow("beyond 1024 TB") << 5000 * TB << "5000 TB";
        // Beyond what a double holds exactly; the count reaches the formatter whole.
        QTest::newRow("2^53 + 1") << (qint64(1) << 53) + 1 << "8192 TB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8388608 TB";
        // Negative counts are not sizes, but must not crash or pick a unit.
        QTest::newRow("minus one") << qint64(-1) << "-1 B";
        QTest::newRow("large negative") << -5 * GB << "-5368709120 B";
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-9223372036854775808 B";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(lk::formatBytes(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "test_formatting.moc"
