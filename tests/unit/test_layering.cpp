// Every #include "folder/file.h" in src/ must point at the including file's own layer or
// at a layer it links, as the build records them in <build>/layers.txt, and the folders
// must not include each other in a circle, even inside one layer.
#include "test_support.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Layer {
    QString folder; // relative to src/, e.g. "transfer/http"
    QString target;
    QStringList links;
};

QList<Layer> readLayerMap(const QString &path)
{
    QList<Layer> layers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return layers;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QStringList words = QString::fromUtf8(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2)
            layers.append({words[0], words[1], words.mid(2)});
    }
    return layers;
}

// The layer that owns `folder`: the one with the longest folder that is it or contains it.
const Layer *layerOf(const QList<Layer> &layers, const QString &folder)
{
    const Layer *best = nullptr;
    for (const Layer &layer : layers) {
        const bool inside = folder == layer.folder || folder.startsWith(layer.folder + QLatin1Char('/'));
        if (inside && (!best || layer.folder.size() > best->folder.size()))
            best = &layer;
    }
    return best;
}

QSet<QString> reachable(const QList<Layer> &layers, const QString &target)
{
    QHash<QString, QStringList> links;
    for (const Layer &layer : layers)
        links[layer.target] += layer.links;
    QSet<QString> seen{target};
    QStringList todo{target};
    while (!todo.isEmpty()) {
        for (const QString &next : links.value(todo.takeLast()))
            if (!seen.contains(next)) {
                seen.insert(next);
                todo.append(next);
            }
    }
    return seen;
}

// One message per fault, each naming the file and line.
QStringList layeringFaults(const QString &srcDir, const QList<Layer> &layers)
{
    QStringList faults;
    static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s+"([^"]+)\")"));
    // Folder -> included folder -> where it first happens.
    QMap<QString, QMap<QString, QString>> edges;
    const QDir root(srcDir);
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    files.sort();
    for (const QString &file : files) {
        const QString folder = QFileInfo(file).path();
        const Layer *own = layerOf(layers, folder);
        if (!own) {
            faults.append(QStringLiteral("%1: in no layer of the build").arg(file));
            continue;
        }
        const QSet<QString> allowed = reachable(layers, own->target);
        QFile source(root.filePath(file));
        if (!source.open(QIODevice::ReadOnly))
            continue;
        int lineNumber = 0;
        while (!source.atEnd()) {
            const QString line = QString::fromUtf8(source.readLine());
            ++lineNumber;
            const auto match = includeLine.match(line);
            if (!match.hasMatch())
                continue;
            const QString included = match.captured(1);
            const QString includedFolder = QFileInfo(included).path();
            if (includedFolder == QLatin1String("."))
                continue; // generated files and the folder's own, by bare name
            const QString where = QStringLiteral("%1:%2").arg(file).arg(lineNumber);
            const Layer *target = layerOf(layers, includedFolder);
            if (!target) {
                faults.append(QStringLiteral("%1: includes %2, in no layer of the build").arg(where, included));
                continue;
            }
            if (!allowed.contains(target->target))
                faults.append(QStringLiteral("%1: %2 (%3) includes %4, but %3 does not link %5")
                                  .arg(where, folder, own->target, included, target->target));
            if (includedFolder != folder && !edges[folder].contains(includedFolder))
                edges[folder][includedFolder] = where;
        }
    }
    // Circles between folders: an edge whose far end reaches back to its near end.
    for (auto from = edges.cbegin(); from != edges.cend(); ++from) {
        for (auto to = from->cbegin(); to != from->cend(); ++to) {
            QSet<QString> seen;
            QStringList todo{to.key()};
            bool back = false;
            while (!todo.isEmpty() && !back) {
                const QString next = todo.takeLast();
                if (next == from.key()) {
                    back = true;
                    break;
                }
                if (seen.contains(next))
                    continue;
                seen.insert(next);
                todo += edges.value(next).keys();
            }
            if (back)
                faults.append(QStringLiteral("%1: %2 includes %3, which includes %2 again")
                                  .arg(to.value(), from.key(), to.key()));
        }
    }
    return faults;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void includesPointDownTheLayers()
    {
        // Another tree can be checked against this build's map (to try an old checkout).
        const QString src = qEnvironmentVariableIsSet("LK_LAYERING_SOURCE")
            ? qEnvironmentVariable("LK_LAYERING_SOURCE")
            : QStringLiteral(LK_SOURCE_DIR "/src");
        const QList<Layer> layers = readLayerMap(QStringLiteral(LK_BINARY_DIR "/layers.txt"));
        QVERIFY2(layers.size() >= 10, "the build wrote no layer map");
        const QStringList faults = layeringFaults(src, layers);
        // One line each: a failure message would be cut short.
        for (const QString &fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 includes break the layering").arg(faults.size())));
    }

    // The checker itself, on a small tree: an upward include, a sideways one, a circle
    // inside one layer, a folder the build does not know, and the allowed forms beside them.
    void checkerFindsEachFault()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QList<Layer> layers{{"base", "lk_base", {}},
                                  {"mid", "lk_mid", {"lk_base"}},
                                  {"side", "lk_side", {"lk_base"}},
                                  {"top", "lk_top", {"lk_mid"}}};
        write(src + "/base/a.h", "#pragma once\n#include <QString>\n#include \"gen.h\"\n");
        write(src + "/mid/b.h", "#include \"base/a.h\"\n");
        write(src + "/mid/inner/c.h", "#include \"mid/b.h\"\n");
        write(src + "/top/d.cpp", "#include \"mid/b.h\"\n#include \"base/a.h\"\n");
        QCOMPARE(layeringFaults(src, layers), QStringList());

        write(src + "/base/up.h", "#include \"top/d.h\"\n");
        write(src + "/side/e.cpp", "// side\n#include \"mid/b.h\"\n");
        write(src + "/mid/b2.h", "#include \"mid/inner/c.h\"\n");
        write(src + "/stray/f.h", "\n");
        write(src + "/top/g.cpp", "#include \"nowhere/x.h\"\n");
        const QStringList faults = layeringFaults(src, layers);
        const QString all = faults.join(QLatin1Char('\n'));
        QVERIFY2(all.contains("base/up.h:1: base (lk_base) includes top/d.h, but lk_base does not link lk_top"), qPrintable(all));
        QVERIFY2(all.contains("side/e.cpp:2: side (lk_side) includes mid/b.h, but lk_side does not link lk_mid"), qPrintable(all));
        QVERIFY2(all.contains("mid/b2.h:1: mid includes mid/inner, which includes mid again"), qPrintable(all));
        QVERIFY2(all.contains("stray/f.h: in no layer of the build"), qPrintable(all));
        QVERIFY2(all.contains("top/g.cpp:1: includes nowhere/x.h, in no layer of the build"), qPrintable(all));
        QVERIFY2(all.contains("base/up.h:1: base includes top, which includes base again"), qPrintable(all));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
