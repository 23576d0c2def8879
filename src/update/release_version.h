#pragma once
// Reading and comparing the version texts of releases ("1.4.2", "1.4.2-beta+9").
#include <QString>
#include <array>
#include <optional>

namespace lk {

// A decimal integer with surrounding white space, or nullopt.
std::optional<qint64> parseInteger(const QString &text);
// Three integers from a version text split at ".", "-" and "+"; unreadable or missing
// pieces give 0.
std::array<qint64, 3> parseVersion(const QString &text);
// Whether the latest release is newer: version components first, build numbers only
// when all three are equal.
bool isNewerRelease(const QString &currentVersion, qint64 currentBuild, const QString &latestVersion,
                    qint64 latestBuild);

} // namespace lk
