/*
 * Turns version texts into three numbers and compares releases. isNewerRelease parses both
 * versions with parseVersion, which reads each piece through parseInteger. When all three
 * components are equal, it falls back to the build numbers.
 */
#include "update/release_version.h"
#include <QRegularExpression>
#include <QStringList>

namespace lk {

std::optional<qint64> parseInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only ASCII digits with an optional sign: no hexadecimal, no digit grouping.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt; // not ok: beyond 64 bits
}

std::array<qint64, 3> parseVersion(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[.\\-+]"));
    // For example, "1.4.2-beta+9" splits into 1, 4, 2, beta, 9 and only the first three count,
    // giving {1,4,2}. "1..3" keeps an empty second piece, which reads as 0, giving {1,0,3}.
    const QStringList pieces = text.split(separator); // empty pieces are kept
    std::array<qint64, 3> parts{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i)
        parts[size_t(i)] = parseInteger(pieces[i]).value_or(0);
    return parts;
}

bool isNewerRelease(const QString &currentVersion, qint64 currentBuild,
                    const QString &latestVersion, qint64 latestBuild)
{
    const auto current = parseVersion(currentVersion);
    const auto latest = parseVersion(latestVersion);
    for (size_t i = 0; i < 3; ++i)
        if (latest[i] != current[i])
            return latest[i] > current[i];
    return latestBuild > currentBuild;
}

} // namespace lk
