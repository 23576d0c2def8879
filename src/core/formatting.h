#pragma once
// Byte counts as people read them ("1.5 MB"), shared by the receive prompt, the send page and
// the transfers page so a size reads the same everywhere; and text from peers made safe to
// show among our own words.
#include <QString>

namespace lk {

// Below 1024: the number and " B" (negative numbers too). Otherwise in KB, MB, GB or TB
// (powers of 1024, TB at most), with one decimal below 10 and none from 10 on, rounded to the
// nearest and exact halves up: 1280 -> "1.3 KB", 10240 -> "10 KB", 1048575 -> "1024 KB".
QString formatBytes(qint64 bytes);

// A duration for progress displays: "0:07", "12:30", "1:02:03".
QString formatDuration(qint64 seconds);

// The invisible marks that change the order in which text around them is shown:
// embeddings and overrides (U+202A to U+202E), isolates (U+2066 to U+2069) and the
// directional marks (U+200E, U+200F, U+061C).
bool isBidiControl(char16_t c);

// `text` without control characters, line and paragraph separators, and bidirectional
// controls: what is left shows as the characters it is made of, on one line.
QString withoutControls(const QString &text);

// Text a peer chose as a terminal shows it: every character withoutControls would drop is
// written out instead, as \xHH (below U+0100) or \uHHHH, so escape sequences cannot move
// the cursor, clear the screen or forge lines, and a hidden direction change can be seen.
QString visibleControls(const QString &text);

// Text a peer chose (a device name, a file name, a platform) as we show it: cleaned as by
// withoutControls, then wrapped in a first-strong isolate (U+2068 ... U+2069), so that it
// takes its direction from its own first letter and cannot reorder the words around it.
// Applying it twice gives the same text as applying it once.
QString isolatePeerText(const QString &text);

} // namespace lk
