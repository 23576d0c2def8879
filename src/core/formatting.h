#pragma once
// Byte counts as people read them ("1.5 MB"), shared by the receive prompt, the send page and
// the transfers page so a size reads the same everywhere.
#include <QString>

namespace lk {

// Below 1024: the number and " B" (negative numbers too). Otherwise in KB, MB, GB or TB
// (powers of 1024, TB at most), with one decimal below 10 and none from 10 on, rounded to the
// nearest and exact halves up: 1280 -> "1.3 KB", 10240 -> "10 KB", 1048575 -> "1024 KB".
QString formatBytes(qint64 bytes);

} // namespace lk
