// How release versions are read and compared.
#include "update/release_version.h"
#include <QtTest>


class TestUpdateVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("major");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("patch");

        QTest::newRow("three parts") << "1.4.2" << 1LL << 4LL << 2LL;
        QTest::newRow("two parts") << "2.0" << 2LL << 0LL << 0LL;
        QTest::newRow("pre-release suffix") << "1.4.2-beta.3" << 1LL << 4LL << 2LL;
        QTest::newRow("build suffix is a piece") << "1.4+7" << 1LL << 4LL << 7LL;
        QTest::newRow("word first") << "release-1.2.3" << 0LL << 1LL << 2LL;
        QTest::newRow("empty piece") << "1..2" << 1LL << 0LL << 2LL;
        QTest::newRow("empty text") << "" << 0LL << 0LL << 0LL;
        QTest::newRow("white space around pieces") << " 1 . 2 .3 " << 1LL << 2LL << 3LL;
        QTest::newRow("too large for 64 bits") << "99999999999999999999.5.6" << 0LL << 5LL << 6LL;
        QTest::newRow("largest 64-bit") << "9223372036854775807.0.1" << 9223372036854775807LL << 0LL << 1LL;
        QTest::newRow("not decimal") << "0x10.1a.1e3" << 0LL << 0LL << 0LL;
        QTest::newRow("leading zeros") << "01.002.0003" << 1LL << 2LL << 3LL;
        QTest::newRow("fourth piece ignored") << "1.2.3.4" << 1LL << 2LL << 3LL;
    }
    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        const auto parts = lk::parseVersion(text);
        QCOMPARE(parts[0], major);
        QCOMPARE(parts[1], minor);
        QCOMPARE(parts[2], patch);
    }

    void isNewer_data()
    {
        QTest::addColumn<QString>("currentVersion");
        QTest::addColumn<qint64>("currentBuild");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<qint64>("latestBuild");
        QTest::addColumn<bool>("newer");

        QTest::newRow("numbers, not text") << "1.9.9" << 0LL << "1.10.0" << 0LL << true;
        QTest::newRow("older minor") << "1.10.0" << 0LL << "1.9.9" << 0LL << false;
        QTest::newRow("newer major beats everything") << "1.99.99" << 500LL << "2.0.0" << 1LL << true;
        QTest::newRow("older version, higher build") << "1.5.0" << 9LL << "1.4.9" << 50LL << false;
        QTest::newRow("equal, higher build") << "2.0" << 3LL << "2.0.0" << 4LL << true;
        QTest::newRow("equal, no build") << "2.0" << 3LL << "2.0.0" << 0LL << false;
        QTest::newRow("equal, equal build") << "1.4.2" << 9LL << "1.4.2" << 9LL << false;
        QTest::newRow("equal, lower build") << "1.4.2" << 9LL << "1.4.2" << 8LL << false;
        QTest::newRow("suffix plays no part") << "1.4.2-beta" << 9LL << "1.4.2" << 9LL << false;
        QTest::newRow("suffix plays no part, build does") << "1.4.2" << 9LL << "1.4.2-beta" << 10LL << true;
        QTest::newRow("newer patch") << "1.4.2" << 9LL << "1.4.3" << 0LL << true;
    }
    void isNewer()
    {
        QFETCH(QString, currentVersion);
        QFETCH(qint64, currentBuild);
        QFETCH(QString, latestVersion);
        QFETCH(qint64, latestBuild);
        QFETCH(bool, newer);
        QCOMPARE(lk::isNewerRelease(currentVersion, currentBuild, latestVersion, latestBuild), newer);
    }
};

QTEST_GUILESS_MAIN(TestUpdateVersion)
#include "test_update_version.moc"
