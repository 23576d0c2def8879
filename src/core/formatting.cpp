#include "core/formatting.h"

namespace lk {

QString formatDuration(qint64 seconds)
{
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");

    // The value is bytes / 1024^(unit + 1) taken as a double. Dividing by powers of two is exact,
    // so the only rounding is the conversion of bytes itself (above 2^53), and the decimal
    // rounding can be done exactly in integers: a double's fraction text ("x.x5") would misjudge
    // exact halves.
    const auto exact = static_cast<quint64>(static_cast<double>(bytes));
    int unit = 0;
    while (unit < 3 && (exact >> (10 * (unit + 1))) >= 1024)
        ++unit;
    const int shift = 10 * (unit + 1);
    const quint64 whole = exact >> shift;
    const quint64 fraction = exact & ((quint64(1) << shift) - 1);
    const int decimals = whole >= 10 ? 0 : 1;
    const quint64 scale = decimals ? 10 : 1;
    // round(value * scale) with halves up; fraction * 10 < 2^44, so nothing overflows.
    const quint64 rounded = whole * scale + ((fraction * scale + (quint64(1) << (shift - 1))) >> shift);

    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    QString number = decimals ? QStringLiteral("%1.%2").arg(rounded / 10).arg(rounded % 10)
                              : QString::number(rounded);
    return number + u' ' + QLatin1String(units[unit]);
}

bool isBidiControl(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f
        || c == 0x061c;
}

static bool isControl(char16_t u)
{
    // A line or paragraph break would also end the isolate the text is shown in.
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029 || isBidiControl(u);
}

QString withoutControls(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (!isControl(c.unicode()))
            clean.append(c);
    }
    return clean;
}

QString visibleControls(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            shown.append(c);
        else if (u < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

QString isolatePeerText(const QString &text)
{
    return QChar(0x2068) + withoutControls(text) + QChar(0x2069);
}

} // namespace lk
