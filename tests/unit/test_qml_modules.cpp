// Every QML module the application imports, directly or through the modules it imports
// (Qt's own components load theirs on our behalf), is installed here, loads in a real
// engine, and comes from a package the application's package depends on. A module that
// is missing on a user's machine ends the window the moment a screen needs it.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTest>

class TestQmlModules : public QObject {
    Q_OBJECT

private:
    struct Module {
        QString name;
        QString path; // empty when not found
    };

    // What the scanner finds from our QML files, following each module's own imports.
    static QList<Module> imported()
    {
        QProcess scanner;
        scanner.start(QStringLiteral(LK_QMLIMPORTSCANNER),
                      {QStringLiteral("-rootPath"), QStringLiteral(LK_SOURCE_DIR "/qml"), QStringLiteral("-importPath"),
                       QLibraryInfo::path(QLibraryInfo::QmlImportsPath)});
        if (!scanner.waitForFinished(60000) || scanner.exitCode() != 0)
            qFatal("qmlimportscanner failed: %s", scanner.readAllStandardError().constData());
        QList<Module> modules;
        const QJsonArray entries = QJsonDocument::fromJson(scanner.readAllStandardOutput()).array();
        for (const QJsonValue &entry : entries) {
            const QJsonObject object = entry.toObject();
            if (object.value(QStringLiteral("type")).toString() != QStringLiteral("module"))
                continue;
            const QString name = object.value(QStringLiteral("name")).toString();
            // Ours, compiled into the executable.
            if (name == QStringLiteral("Larkspire"))
                continue;
            // Styles of other systems, which the controls import only there.
            if (name == QStringLiteral("QtQuick.Controls.Windows") || name == QStringLiteral("QtQuick.Controls.macOS")
                || name == QStringLiteral("QtQuick.Controls.iOS"))
                continue;
            modules.append({name, object.value(QStringLiteral("path")).toString()});
        }
        return modules;
    }

    static QSet<QString> runtimePackages()
    {
        QFile file(QStringLiteral(LK_SOURCE_DIR "/scripts/runtime-packages"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no scripts/runtime-packages");
        QSet<QString> packages;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString name = QString::fromUtf8(line).trimmed();
            if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
                packages.insert(name);
        }
        return packages;
    }

private Q_SLOTS:
    void everyImportedModuleIsInstalledAndLoads()
    {
        const QList<Module> modules = imported();
        QSet<QString> names;
        for (const Module &module : modules)
            names.insert(module.name);
        // The scan reached through Qt's components, not only our own import lines.
        QVERIFY2(names.contains(QStringLiteral("QtQuick.Controls.Material.impl")), qPrintable(names.values().join(u' ')));
        QVERIFY(names.contains(QStringLiteral("Qt.labs.folderlistmodel")));

        for (const Module &module : modules) {
            QVERIFY2(!module.path.isEmpty(), qPrintable(module.name + QStringLiteral(" is imported but not installed")));
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(module.name).toUtf8(), QUrl());
            QVERIFY2(component.isReady(), qPrintable(module.name + QStringLiteral(": ") + component.errorString()));
        }
    }

    void everyModuleComesFromAPackageWeDependOn()
    {
        const QSet<QString> listed = runtimePackages();
        for (const Module &module : imported()) {
            if (module.path.isEmpty())
                continue; // the test above says so
            QProcess dpkg;
            dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), module.path + QStringLiteral("/qmldir")});
            QVERIFY(dpkg.waitForFinished(30000));
            const QString owner = QString::fromUtf8(dpkg.readAllStandardOutput()).section(QLatin1Char(':'), 0, 0).trimmed();
            QVERIFY2(!owner.isEmpty(), qPrintable(module.name + QStringLiteral(" belongs to no package")));
            QVERIFY2(listed.contains(owner),
                     qPrintable(module.name + QStringLiteral(" comes from ") + owner
                                + QStringLiteral(", which scripts/runtime-packages does not list")));
        }
    }
};

QTEST_MAIN(TestQmlModules)
#include "test_qml_modules.moc"
