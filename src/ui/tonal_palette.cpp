#include "ui/tonal_palette.h"
#include "ui/hct.h"
#include <cmath>

namespace lk {

namespace {

bool isYellow(double hue) { return hue >= 105 && hue < 125; }

int averageChannel(quint32 a, quint32 b, int shift)
{
    // Both sums are integers, so a half is exact and rounds up.
    const int sum = int((a >> shift) & 255) + int((b >> shift) & 255);
    return (sum + 1) / 2;
}

} // namespace

quint32 TonalPalette::tone(double tone) const
{
    // Yellows at tone 99 come out greenish; the midpoint of 98 and 100 reads as a cleaner cream.
    if (tone == 99 && isYellow(_hue)) {
        const quint32 a = this->tone(98);
        const quint32 b = this->tone(100);
        return 0xFF000000u | quint32(averageChannel(a, b, 16)) << 16
               | quint32(averageChannel(a, b, 8)) << 8 | quint32(averageChannel(a, b, 0));
    }
    return Hct::solveToArgb(_hue, _chroma, tone);
}

} // namespace lk
