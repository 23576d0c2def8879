// Opening what a transfer saved: "Show in folder" asks the desktop's file manager
// (org.freedesktop.FileManager1, here one of the test's own on a private session bus) to
// show the file selected, and opens the folder when no file manager answers or it fails;
// opening picks the one file, or the folder of several, and nothing that has gone.
#include "private_bus.h"
#include "test_support.h"
#include "ui/file_opener.h"
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lk;

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    bool fail = false;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId, const QDBusMessage &message)
    {
        Q_UNUSED(startupId)
        if (fail) {
            message.setDelayedReply(true);
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no")));
            return;
        }
        shown.append(uris);
    }

public:
    QDBusConnection _bus{QString()};
};

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileOpener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showInFolderAsksTheFileManagerElseOpensTheFolder_data()
    {
        QTest::addColumn<QString>("manager"); // "answers", "fails", "absent"
        QTest::newRow("the file manager shows it") << "answers";
        QTest::newRow("the file manager fails: the folder opens") << "fails";
        QTest::newRow("no file manager: the folder opens") << "absent";
    }
    void showInFolderAsksTheFileManagerElseOpensTheFolder()
    {
        QFETCH(QString, manager);
        test::PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection serverBus = bus.connect(QStringLiteral("manager"));
        FakeFileManager fake;
        fake._bus = serverBus;
        fake.fail = manager == QLatin1String("fails");
        if (manager != QLatin1String("absent")) {
            QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                             QDBusConnection::ExportAllSlots));
            QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        QList<QUrl> opened;
        FileOpener opener(bus.connect(QStringLiteral("app")), [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a b#1.txt"));
        touch(file);

        QSignalSpy done(&opener, &FileOpener::shownInFolder);
        opener.showInFolder(file);
        QVERIFY(done.wait(5000));
        const bool byManager = manager == QLatin1String("answers");
        QCOMPARE(done.first().first().toBool(), byManager);
        if (byManager) {
            QCOMPARE(fake.shown.size(), 1);
            QCOMPARE(fake.shown.first(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
            QVERIFY(opened.isEmpty());
        } else {
            QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        }
    }

    void whatARecordOpens()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.txt")), b = dir.filePath(QStringLiteral("b.txt"));
        touch(a);
        touch(b);
        QList<QUrl> opened;
        FileOpener opener(QDBusConnection(QString()), [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        TransferSession one;
        one.savedPaths = {{QStringLiteral("f1"), a}};
        TransferSession several;
        several.savedPaths = {{QStringLiteral("f1"), a}, {QStringLiteral("f2"), b}};
        QCOMPARE(opener.openTarget(one), a);
        QCOMPARE(opener.openTarget(several), QDir(dir.path()).absolutePath());
        QCOMPARE(opener.openTarget(TransferSession()), QString());

        QVERIFY(opener.open(opener.openTarget(one)));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(a)});

        // Moved away: nothing to open, and nothing is asked of the system.
        QVERIFY(QFile::rename(a, a + QStringLiteral(".moved")));
        QCOMPARE(opener.openTarget(one), QString());
        QCOMPARE(opener.firstSaved(several), b);
        QVERIFY(!opener.open(a));
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFileOpener)
#include "test_file_opener.moc"
