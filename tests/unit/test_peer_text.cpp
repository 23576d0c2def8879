// Text a peer chose (its device name, its file names) as each place shows or uses it: the
// terminal, the desktop prompt in both languages, and the name a file is saved under.
// Each row is an attack on what the user reads when deciding.
#include "core/formatting.h"
#include "l10n/app_localizations.h"
#include "transfer/file_placement.h"
#include <QtTest>

namespace {

bool hasHiddenCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || lk::isBidiControl(c.unicode()) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

} // namespace

class TestPeerText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shownAndSavedSafely_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("terminal"); // as `duzi receive` prints it
        QTest::addColumn<QString>("saved");    // the file name it is saved under
        QTest::newRow("plain and accented text (unchanged)")
            << QStringLiteral(u"Café 手机.jpg") << QStringLiteral(u"Café 手机.jpg") << QStringLiteral(u"Café 手机.jpg");
        QTest::newRow("escape sequence clearing the screen")
            << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\x1b[2Jb") << QStringLiteral("a_[2Jb");
        QTest::newRow("C1 control sequence introducer")
            << QStringLiteral("a\u009b" "2J") << QStringLiteral("a\\x9b2J") << QStringLiteral("a_2J");
        QTest::newRow("forged prompt line")
            << QStringLiteral("x\nAccept? [y/N] y") << QStringLiteral("x\\x0aAccept? [y/N] y") << QStringLiteral("N] y"); // the last path component
        QTest::newRow("tab and DEL") << QStringLiteral("a\tb\x7f") << QStringLiteral("a\\x09b\\x7f") << QStringLiteral("a_b_");
        QTest::newRow("right-to-left override making exe.txt read txt.exe")
            << QStringLiteral(u"holiday\u202Egpj.exe") << QStringLiteral("holiday\\u202egpj.exe") << QStringLiteral("holidaygpj.exe");
        QTest::newRow("isolate and line separator")
            << QStringLiteral(u"\u2066x\u2028") << QStringLiteral("\\u2066x\\u2028") << QStringLiteral(u"x\u2028");
        QTest::newRow("early close of our isolate")
            << QStringLiteral(u"a\u2069\u202Eb") << QStringLiteral("a\\u2069\\u202eb") << QStringLiteral("ab");
        QTest::newRow("directional marks") << QStringLiteral(u"\u200Ex\u061Cy\u200F")
                                           << QStringLiteral("\\u200ex\\u061cy\\u200f") << QStringLiteral("xy");
    }
    void shownAndSavedSafely()
    {
        QFETCH(QString, text);
        QFETCH(QString, terminal);
        QFETCH(QString, saved);
        QCOMPARE(lk::visibleControls(text), terminal);
        QCOMPARE(lk::reduceFileName(text), saved);

        // On the desktop: cleaned, then held in one isolate of its own, so it cannot turn
        // the words of the prompt around it, in either language.
        const QString isolated = lk::isolatePeerText(text);
        QVERIFY(isolated.startsWith(QChar(0x2068)) && isolated.endsWith(QChar(0x2069)));
        QVERIFY2(!hasHiddenCharacter(QStringView(isolated).mid(1, isolated.size() - 2)), qPrintable(isolated));
        for (const char *language : {"en", "zh"}) {
            const auto catalogue = lk::lookupAppLocalizations(QString::fromLatin1(language));
            for (const QString &shown : {catalogue->receiveDialogTitle(text), catalogue->sendTo(text)}) {
                QVERIFY2(shown.contains(isolated), qPrintable(shown));
                QCOMPARE(shown.count(QChar(0x2068)), 1);
                QCOMPARE(shown.count(QChar(0x2069)), 1);
                QString outside = shown;
                outside.remove(isolated);
                QVERIFY2(!hasHiddenCharacter(outside), qPrintable(shown));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPeerText)
#include "test_peer_text.moc"
