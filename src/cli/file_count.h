#pragma once
// "1 file", "3 files": how the command line counts files, everywhere it does.
#include <QString>

namespace lk::cli {

inline QString fileCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

} // namespace lk::cli
