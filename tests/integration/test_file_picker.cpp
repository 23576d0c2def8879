// The file picker asks the desktop portal's FileChooser on a private session bus, where
// the test runs a portal of its own: what the portal is asked, what each of its answers
// becomes, and the folder remembered for next time.
#include "private_bus.h"
#include "app_state/app_state.h"
#include "test_support.h"
#include "ui/file_picker.h"
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lk;

namespace {

// The FileChooser part of a portal: answers OpenFile with a request object, then emits
// that object's Response with what the test set.
class FakeFileChooser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakeFileChooser(QDBusConnection bus) : _bus(bus) {}

    enum Answer { Respond, ReplyError, NeverRespond };
    Answer answer = Respond;
    uint response = 0;
    QStringList uris;

    int calls = 0;
    QString lastTitle;
    QVariantMap lastOptions;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &parentWindow, const QString &title, const QVariantMap &options,
                             const QDBusMessage &message)
    {
        Q_UNUSED(parentWindow);
        ++calls;
        lastTitle = title;
        lastOptions = options;
        if (answer == ReplyError) {
            message.setDelayedReply(true);
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                               QStringLiteral("no backend")));
            return {};
        }
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (answer == Respond) {
            // After the method's reply, as a real portal answers once the user has chosen.
            QTimer::singleShot(10, this, [this, path] {
                QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                 QStringLiteral("Response"));
                signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
                _bus.send(signal);
            });
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection _bus;
};

} // namespace

class TestFilePicker : public QObject {
    Q_OBJECT

private:
    struct Portal {
        explicit Portal(const test::PrivateBus &bus) : connection(bus.connect(QStringLiteral("portal"))), chooser(connection)
        {
            connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                      QDBusConnection::ExportAllSlots);
            connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        ~Portal()
        {
            connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
        QDBusConnection connection;
        FakeFileChooser chooser;
    };

private Q_SLOTS:
    void portalAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<uint>("response");
        QTest::addColumn<bool>("expectPicked");
        QTest::addColumn<bool>("expectDialog");
        QTest::newRow("files chosen") << int(FakeFileChooser::Respond) << 0u << true << false;
        QTest::newRow("user cancelled: nothing more") << int(FakeFileChooser::Respond) << 1u << false << false;
        QTest::newRow("portal ended it otherwise") << int(FakeFileChooser::Respond) << 2u << false << true;
        QTest::newRow("portal call fails") << int(FakeFileChooser::ReplyError) << 0u << false << true;
    }
    void portalAnswers()
    {
        QFETCH(int, answer);
        QFETCH(uint, response);
        QFETCH(bool, expectPicked);
        QFETCH(bool, expectDialog);

        test::PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        Portal portal(bus);
        QTemporaryDir chosen;
        const QString a = chosen.filePath(QStringLiteral("a.txt"));
        const QString b = chosen.filePath(QStringLiteral("b b.txt"));
        portal.chooser.answer = FakeFileChooser::Answer(answer);
        portal.chooser.response = response;
        // A document that is no local file is left out.
        portal.chooser.uris = {QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString(),
                               QStringLiteral("https://example.invalid/c.txt")};

        test::TempPreferences prefs;
        AppState state({prefs.get()});
        FilePicker picker(bus.connect(QStringLiteral("app")));
        picker.setAppState(&state);
        QSignalSpy picked(&picker, &FilePicker::picked);
        QSignalSpy dialogNeeded(&picker, &FilePicker::dialogNeeded);

        picker.open();
        QVERIFY(picker.busy());
        QTRY_COMPARE_WITH_TIMEOUT(portal.chooser.calls, 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!picker.busy(), 5000);
        QTest::qWait(50);

        // Asked for several files, starting at home, with a title the user can read.
        QCOMPARE(portal.chooser.lastOptions.value(QStringLiteral("multiple")).toBool(), true);
        QCOMPARE(portal.chooser.lastOptions.value(QStringLiteral("current_folder")).toByteArray(),
                 QDir::homePath().toUtf8() + '\0');
        QCOMPARE(portal.chooser.lastTitle, QStringLiteral("Choose files"));

        QCOMPARE(picked.size(), expectPicked ? 1 : 0);
        QCOMPARE(dialogNeeded.size(), expectDialog ? 1 : 0);
        if (expectPicked) {
            QCOMPARE(picked.first().first().value<QList<QUrl>>(),
                     (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
            // Remembered: the next dialog, the portal's or ours, opens where these came from.
            QCOMPARE(picker.folder(), QUrl::fromLocalFile(chosen.path()));
            picker.open();
            QTRY_COMPARE_WITH_TIMEOUT(portal.chooser.calls, 2, 5000);
            QCOMPARE(portal.chooser.lastOptions.value(QStringLiteral("current_folder")).toByteArray(),
                     chosen.path().toUtf8() + '\0');
        } else {
            QCOMPARE(picker.folder(), QUrl::fromLocalFile(QDir::homePath()));
        }
    }

    void noPortalOnTheBusMeansOurOwnDialog()
    {
        test::PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        FilePicker picker(bus.connect(QStringLiteral("app")));
        QSignalSpy dialogNeeded(&picker, &FilePicker::dialogNeeded);
        picker.open();
        QTRY_COMPARE_WITH_TIMEOUT(dialogNeeded.size(), 1, 5000);
        QVERIFY(!picker.busy());
    }

    void noSessionBusMeansOurOwnDialog()
    {
        FilePicker picker(QDBusConnection(QStringLiteral("never connected")));
        QSignalSpy dialogNeeded(&picker, &FilePicker::dialogNeeded);
        picker.open();
        QTRY_COMPARE_WITH_TIMEOUT(dialogNeeded.size(), 1, 1000);
    }

    // While the portal's dialog is up, asking again does not stack a second one.
    void oneRequestAtATime()
    {
        test::PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        Portal portal(bus);
        portal.chooser.answer = FakeFileChooser::NeverRespond;
        FilePicker picker(bus.connect(QStringLiteral("app")));
        picker.open();
        QTRY_COMPARE_WITH_TIMEOUT(portal.chooser.calls, 1, 5000);
        picker.open();
        QTest::qWait(100);
        QCOMPARE(portal.chooser.calls, 1);
        QVERIFY(picker.busy());
    }

    // A folder that has gone away since it was remembered is not offered again.
    void aRemovedFolderFallsBackToHome()
    {
        test::TempPreferences prefs;
        AppState state({prefs.get()});
        FilePicker picker(QDBusConnection(QStringLiteral("never connected")));
        picker.setAppState(&state);
        auto gone = std::make_unique<QTemporaryDir>();
        const QString path = gone->filePath(QStringLiteral("x.txt"));
        picker.remember({QUrl(QStringLiteral("https://example.invalid/y")), QUrl::fromLocalFile(path)});
        QCOMPARE(picker.folder(), QUrl::fromLocalFile(gone->path()));
        gone.reset();
        QCOMPARE(picker.folder(), QUrl::fromLocalFile(QDir::homePath()));
    }
};

QTEST_GUILESS_MAIN(TestFilePicker)
#include "test_file_picker.moc"
