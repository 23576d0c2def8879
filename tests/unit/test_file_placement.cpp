// Name reduction, free-name choice, placing a file without replacing another, and token
// comparison of the receive side.
#include "transfer/file_placement.h"
#include "transfer/receive_server.h"
#include "transfer/upload_file.h"
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

class TestFilePlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Placing a received file under its name never replaces anything, also on file systems
    // that lack the no-replace rename or hard links (the steps fail as such mounts do).
    void placementWithoutReplacing_data()
    {
        using Step = int (*)(const char *, const char *);
        const Step invalid = [](const char *, const char *) { errno = EINVAL; return -1; };
        const Step notPermitted = [](const char *, const char *) { errno = EPERM; return -1; };
        const Step denied = [](const char *, const char *) { errno = EACCES; return -1; };
        const NoReplaceSteps system = systemNoReplaceSteps();
        QTest::addColumn<quintptr>("rename");
        QTest::addColumn<quintptr>("link");
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<int>("error"); // 0: placed
        const auto row = [](const char *tag, Step rename, Step link, bool taken, int error) {
            QTest::newRow(tag) << quintptr(rename) << quintptr(link) << taken << error;
        };
        row("rename", system.rename, system.link, false, 0);
        row("rename, name taken", system.rename, system.link, true, EEXIST);
        row("no rename: link", invalid, system.link, false, 0);
        row("no rename, link, name taken", invalid, system.link, true, EEXIST);
        row("neither: copy", invalid, notPermitted, false, 0);
        row("neither, name taken", invalid, notPermitted, true, EEXIST);
        row("rename refused for this file", denied, system.link, false, EACCES);
    }
    void placementWithoutReplacing()
    {
        QFETCH(quintptr, rename);
        QFETCH(quintptr, link);
        QFETCH(bool, nameTaken);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral(".lk-000000000000.part"));
        const QString to = dir.filePath(QStringLiteral("photo.jpg"));
        // Larger than one copy buffer, so a copy takes several rounds.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 251);
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        };
        const auto read = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        write(from, content);
        if (nameTaken)
            write(to, "theirs");

        using Step = int (*)(const char *, const char *);
        const NoReplaceSteps steps{reinterpret_cast<Step>(rename), reinterpret_cast<Step>(link)};
        errno = 0;
        const int result = renameNoReplace(QFile::encodeName(from), QFile::encodeName(to), steps);
        QCOMPARE(result == 0 ? 0 : errno, error);
        if (error == 0) {
            QVERIFY(read(to) == content);
            QVERIFY(!QFile::exists(from));
        } else {
            // Nothing moved, nothing replaced, nothing half-written left behind.
            QVERIFY(read(from) == content);
            QCOMPARE(read(to), nameTaken ? QByteArray("theirs") : QByteArray("<missing>"));
        }
    }

    void reduceFileName_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("reduced");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("parent steps") << "../../etc/evil.sh" << "evil.sh";
        QTest::newRow("backslashes") << "..\\..\\Windows\\x.dll" << "x.dll";
        QTest::newRow("mixed separators") << "a/b\\c/d.txt" << "d.txt";
        QTest::newRow("absolute") << "/home/u/notes" << "notes";
        QTest::newRow("drive letter") << "C:\\temp\\f.txt" << "f.txt";
        QTest::newRow("empty") << "" << "unnamed";
        QTest::newRow("dot") << "." << "unnamed";
        QTest::newRow("dot dot") << ".." << "unnamed";
        QTest::newRow("dot dot after folder") << "x/.." << "unnamed";
        QTest::newRow("trailing separator") << "folder/" << "unnamed";
        QTest::newRow("three dots stay") << "..." << "...";
        QTest::newRow("hidden stays") << ".bashrc" << ".bashrc";
        QTest::newRow("NUL") << QString::fromUtf8("a\0b.txt", 7) << "a_b.txt";
        QTest::newRow("controls") << "a\tb\nc\x7f" "d\r" << "a_b_c_d_";
        QTest::newRow("C1 control") << QStringLiteral(u"x\u0085y") << "x_y";
        // Marks that reorder text would let a script pass for a picture in a file manager.
        QTest::newRow("right-to-left override") << QStringLiteral(u"holiday\u202Egpj.sh") << "holidaygpj.sh";
        QTest::newRow("every bidi control")
            << QStringLiteral(u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl.txt")
            << "abcdefghijkl.txt";
        QTest::newRow("only bidi controls") << QStringLiteral(u"\u202E\u2066") << "unnamed";
        QTest::newRow("dot dot hidden by a mark") << QStringLiteral(u".\u200F.") << "unnamed";
        QTest::newRow("right-to-left letters kept") << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD.txt")
                                                    << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD.txt");
        QTest::newRow("non-ASCII kept") << "Grüße 😀.txt" << "Grüße 😀.txt";
        QTest::newRow("too long, extension kept") << QString(300, 'a') + ".jpeg" << QString(250, 'a') + ".jpeg";
        QTest::newRow("too long, absurd extension") << "a." + QString(300, 'e') << "a." + QString(253, 'e');
    }
    void reduceFileName()
    {
        QFETCH(QString, offered);
        QFETCH(QString, reduced);
        QCOMPARE(lk::reduceFileName(offered), reduced);
    }

    void longMultibyteNamesAreCutOnCharacters()
    {
        const QString name = lk::reduceFileName(QString(200, QChar(0xe9)) + QStringLiteral(u"😀😀") + ".txt");
        QVERIFY(name.toUtf8().size() <= kMaxFileNameBytes);
        QVERIFY(name.endsWith(".txt"));
        QVERIFY(QString::fromUtf8(name.toUtf8()) == name); // no broken character
        const QString emoji = lk::reduceFileName(QStringLiteral(u"😀").repeated(100));
        QCOMPARE(emoji.toUtf8().size(), 252); // 63 whole 4-byte characters
        QVERIFY(!emoji.back().isHighSurrogate());
    }

    void splitExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::newRow("simple") << "report.pdf" << "report" << ".pdf";
        QTest::newRow("two dots") << "archive.tar.gz" << "archive.tar" << ".gz";
        QTest::newRow("none") << "notes" << "notes" << "";
        QTest::newRow("leading dot only") << ".bashrc" << ".bashrc" << "";
        QTest::newRow("leading dot and more") << ".config.json" << ".config" << ".json";
        QTest::newRow("trailing dot") << "name." << "name" << ".";
    }
    void splitExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        const auto [b, e] = lk::splitExtension(name);
        QCOMPARE(b, base);
        QCOMPARE(e, extension);
    }

    void uniquePath_data()
    {
        QTest::addColumn<QStringList>("present"); // "d:" a folder, "l:" a dangling link
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("free") << QStringList{} << "a.txt" << "a.txt";
        QTest::newRow("taken once") << QStringList{"a.txt"} << "a.txt" << "a (1).txt";
        QTest::newRow("taken twice") << QStringList{"a.txt", "a (1).txt"} << "a.txt" << "a (2).txt";
        QTest::newRow("gap is used") << QStringList{"a.txt", "a (2).txt"} << "a.txt" << "a (1).txt";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes" << "notes (1)";
        QTest::newRow("hidden") << QStringList{".env"} << ".env" << ".env (1)";
        QTest::newRow("last dot only") << QStringList{"x.tar.gz"} << "x.tar.gz" << "x.tar (1).gz";
        QTest::newRow("a folder does not occupy") << QStringList{"d:a.txt"} << "a.txt" << "a.txt";
        QTest::newRow("a dangling link occupies") << QStringList{"l:a.txt"} << "a.txt" << "a (1).txt";
        QTest::newRow("other case is another name") << QStringList{"A.txt"} << "a.txt" << "a.txt";
        QTest::newRow("long name keeps room for the number")
            << QStringList{QString(251, 'n') + ".txt"} << QString(251, 'n') + ".txt" << QString(247, 'n') + " (1).txt";
    }
    void uniquePath()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        for (const QString &entry : present) {
            if (entry.startsWith("d:"))
                QVERIFY(QDir(dir.path()).mkdir(entry.mid(2)));
            else if (entry.startsWith("l:"))
                QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath(entry.mid(2))));
            else
                QVERIFY(QFile(dir.filePath(entry)).open(QIODevice::WriteOnly));
        }
        QCOMPARE(lk::uniquePath(dir.path(), name), dir.path() + "/" + chosen);
    }

    void tokensCompare_data()
    {
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("0b1e-token") << QByteArray("0b1e-token") << true;
        QTest::newRow("last differs") << QByteArray("0b1e-token") << QByteArray("0b1e-tokem") << false;
        QTest::newRow("prefix") << QByteArray("0b1e-token") << QByteArray("0b1e") << false;
        QTest::newRow("longer") << QByteArray("0b1e") << QByteArray("0b1e-token") << false;
        QTest::newRow("nothing expected") << QByteArray() << QByteArray() << false;
        QTest::newRow("nothing given") << QByteArray("t") << QByteArray() << false;
    }
    void tokensCompare()
    {
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, given);
        QFETCH(bool, equal);
        QCOMPARE(constantTimeEquals(expected, given), equal);
    }
};

QTEST_GUILESS_MAIN(TestFilePlacement)
#include "test_file_placement.moc"
