// When the window draws with Qt Quick's software renderer instead of OpenGL: only where
// OpenGL itself would run in software, and never against a choice made in the environment.
#include "ui/renderer_choice.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;

class TestRendererChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QStringList>("driEntries");   // files in the dri folder; "-" for no folder
        QTest::addColumn<bool>("software");

        const QStringList gpu{QStringLiteral("card0"), QStringLiteral("renderD128")};
        QTest::newRow("no dri folder") << QStringList() << QStringList{QStringLiteral("-")} << true;
        QTest::newRow("a card but no render node") << QStringList() << QStringList{QStringLiteral("card0")} << true;
        QTest::newRow("a render node") << QStringList() << gpu << false;
        QTest::newRow("software forced with a GPU") << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")} << gpu << true;
        QTest::newRow("software forced off") << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=0")} << gpu << false;
        QTest::newRow("backend chosen, no GPU") << QStringList{QStringLiteral("QT_QUICK_BACKEND=rhi")} << QStringList{QStringLiteral("-")} << false;
        QTest::newRow("graphics API chosen, no GPU") << QStringList{QStringLiteral("QSG_RHI_BACKEND=opengl")} << QStringList() << false;
        QTest::newRow("graphics API chosen over forced software")
            << QStringList{QStringLiteral("QSG_RHI_BACKEND=vulkan"), QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")} << gpu << false;
    }
    void choice()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, driEntries);
        QFETCH(bool, software);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dri = root.filePath(QStringLiteral("dri"));
        if (driEntries != QStringList{QStringLiteral("-")}) {
            QVERIFY(QDir().mkpath(dri));
            for (const QString &entry : driEntries) {
                QFile node(QDir(dri).filePath(entry));
                QVERIFY(node.open(QIODevice::WriteOnly));
            }
        }
        QProcessEnvironment env;
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(preferSoftwareRenderer(env, dri), software);
    }
};

QTEST_GUILESS_MAIN(TestRendererChoice)
#include "test_renderer_choice.moc"
