#pragma once
// One hue and chroma at every tone: the ramp a Material 3 scheme picks its colours from.
#include <QtGlobal>

namespace lk {

class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    // The colour at a tone (L*, 0..100; fractions allowed) as opaque ARGB.
    quint32 tone(double tone) const;

private:
    double _hue = 0;
    double _chroma = 0;
};

} // namespace lk
