#include "discovery/mdns/naming.h"
#include "discovery/mdns/message.h"
#include <QSet>
#include <QTextBoundaryFinder>

namespace lk::mdns {

QByteArray truncateUtf8(const QString &text, int maxBytes)
{
    const QByteArray whole = text.toUtf8();
    if (whole.size() <= maxBytes)
        return whole;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int best = 0;
    for (int pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        if (QStringView(text).left(pos).toUtf8().size() > maxBytes)
            break;
        best = pos;
    }
    if (best == 0) {
        // One grapheme larger than the room: cut between code points instead.
        int pos = 0;
        while (pos < text.size()) {
            const int step = (text[pos].isHighSurrogate() && pos + 1 < text.size()) ? 2 : 1;
            if (QStringView(text).left(pos + step).toUtf8().size() > maxBytes)
                break;
            pos += step;
        }
        best = pos;
    }
    return text.left(best).toUtf8();
}

namespace {

QString cleanedName(const QString &displayName)
{
    QString name = displayName.normalized(QString::NormalizationForm_C);
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    name = name.trimmed();
    return name.isEmpty() ? kFallbackInstanceName : name;
}

} // namespace

QByteArray instanceLabel(const QString &displayName)
{
    return truncateUtf8(cleanedName(displayName), kMaxLabelBytes);
}

QByteArray renamedInstanceLabel(const QString &displayName, int n)
{
    const QByteArray suffix = " (" + QByteArray::number(n) + ")";
    return truncateUtf8(cleanedName(displayName), kMaxLabelBytes - int(suffix.size())) + suffix;
}

QString labelText(const QByteArray &label)
{
    return QString::fromUtf8(label);
}

QList<QByteArray> encodeTxt(const TxtAttributes &attributes)
{
    QList<QByteArray> strings;
    for (const auto &[key, value] : attributes) {
        const QByteArray s = key.toUtf8() + '=' + value.toUtf8();
        strings.append(s.left(255));
    }
    return strings;
}

TxtAttributes decodeTxt(const QList<QByteArray> &strings)
{
    TxtAttributes attributes;
    QSet<QByteArray> seen;
    for (const QByteArray &s : strings) {
        if (s.isEmpty() || s.startsWith('='))
            continue;
        const qsizetype eq = s.indexOf('=');
        const QByteArray key = eq < 0 ? s : s.left(eq);
        const QByteArray folded = foldCase(key);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        const QString value = eq < 0 ? QString() : QString::fromUtf8(s.mid(eq + 1));
        attributes.append({QString::fromUtf8(key), value});
    }
    return attributes;
}

} // namespace lk::mdns
