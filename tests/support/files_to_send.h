#pragma once
// Files for a send to carry, in a temporary folder that goes with the object, and the
// content the scripted peer and the tests expect of the file at a position.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lk::test {

// Letters in a pattern that differs from one position to the next.
inline QByteArray contentOf(int index, qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + index) % 26);
    return data;
}

// A folder of files to send; paths in creation order.
class FilesToSend {
public:
    QString add(const QString &name, const QByteArray &content)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        _paths.append(path);
        return path;
    }
    // Sparse: costs no disk and reads back as zeros.
    QString addSparse(const QString &name, qint64 size)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot write %s", qPrintable(path));
        _paths.append(path);
        return path;
    }
    const QStringList &paths() const { return _paths; }
    QString dir() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QStringList _paths;
};

} // namespace lk::test
