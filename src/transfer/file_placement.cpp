#include "transfer/file_placement.h"
#include "core/errors.h"
#include "core/formatting.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lk {

QString truncateUtf8(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            units = 2;
            size = 4;
        }
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

std::pair<QString, QString> splitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

static qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// Base and extension shortened so that base + middle + extension fits a file name.
static QString fitName(const QString &base, const QString &middle, const QString &extension)
{
    const qsizetype room = kMaxFileNameBytes - utf8Size(middle);
    const qsizetype extensionBytes = utf8Size(extension);
    // An extension that leaves no room for the base is not worth keeping.
    if (extensionBytes > room / 2)
        return truncateUtf8(base + extension, room) + middle;
    return truncateUtf8(base, room - extensionBytes) + middle + extension;
}

QString reduceFileName(const QString &offeredName)
{
    const qsizetype cut = qMax(offeredName.lastIndexOf(QLatin1Char('/')), offeredName.lastIndexOf(QLatin1Char('\\')));
    QString name;
    name.reserve(offeredName.size() - cut - 1);
    for (const QChar c : QStringView(offeredName).mid(cut + 1)) {
        const char16_t u = c.unicode();
        // C0 and C1 controls (NUL among them) have no place in a file name.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            name.append(QLatin1Char('_'));
        // Marks that reorder what follows them would let "x\u202Egpj.sh" pass for a picture.
        else if (!isBidiControl(u))
            name.append(c);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return kFallbackFileName;
    if (utf8Size(name) > kMaxFileNameBytes) {
        const auto [base, extension] = splitExtension(name);
        name = fitName(base, QString(), extension);
    }
    return name;
}

bool isOccupied(const QString &path, bool *isFolder)
{
    struct stat info {};
    if (isFolder)
        *isFolder = false;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        if (isFolder)
            *isFolder = S_ISDIR(info.st_mode);
        return !S_ISDIR(info.st_mode);
    }
    if (errno == ENOENT)
        return false;
    throw FileSystemError(QStringLiteral("cannot check %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

static QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString uniquePath(const QString &folder, const QString &name, bool *isFolder)
{
    QString candidate = joinPath(folder, name);
    if (!isOccupied(candidate, isFolder))
        return candidate;
    const auto [base, extension] = splitExtension(name);
    for (quint64 n = 1;; ++n) {
        const QString middle = QStringLiteral(" (%1)").arg(n);
        QString next = base + middle + extension;
        if (utf8Size(next) > kMaxFileNameBytes)
            next = fitName(base, middle, extension);
        candidate = joinPath(folder, next);
        if (!isOccupied(candidate, isFolder))
            return candidate;
    }
}

} // namespace lk
