#pragma once
// Where a received file lands: the offered name reduced to one safe path component, and
// the first free name in the save folder. Pure file-system helpers, safe on any thread.
#include <QString>
#include <utility>

namespace lk {

// Longest file name, in UTF-8 bytes, that common file systems accept.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// The name of a file whose offered name reduces to nothing usable.
inline const QString kFallbackFileName = QStringLiteral("unnamed");

// The last path component of an offered name (everything up to the last slash or
// backslash dropped), control characters replaced by "_", bidirectional controls removed,
// "", "." and ".." replaced by the fallback name, and a name too long for the file system
// shortened keeping its extension.
QString reduceFileName(const QString &offeredName);

// Splits a name into base and extension: the extension runs from the last "." to the
// end, unless that dot is the first character.
std::pair<QString, QString> splitExtension(const QString &name);

// The full path of the first name in `folder` that no file occupies: `name`, then
// "base (1).ext", "base (2).ext", ... A folder does not occupy a name; any other entry
// (a symbolic link included, even a dangling one) does. Throws FileSystemError when the
// existence test itself fails. `isFolder`, when given, tells whether a folder stands at
// the path returned.
QString uniquePath(const QString &folder, const QString &name, bool *isFolder = nullptr);

// Whether a non-folder entry exists at `path` (symbolic links are not followed). Throws
// FileSystemError when the test fails for another reason than absence. `isFolder`, when
// given, tells whether a folder stands there.
bool isOccupied(const QString &path, bool *isFolder = nullptr);

// `text` cut to at most `maxBytes` of UTF-8 without splitting a character.
QString truncateUtf8(const QString &text, qsizetype maxBytes);

} // namespace lk
