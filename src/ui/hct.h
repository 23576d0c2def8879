#pragma once
// The HCT colour space: hue and chroma from the CAM16 colour appearance model, tone from CIE L*.
// Material 3 builds its palettes in it because tone alone decides contrast, so a scheme can
// choose tones for legibility while hue and chroma keep the seed colour's character.
// Pure arithmetic over sRGB ARGB values; the results must match the reference implementation
// bit for bit, so the order of floating-point operations here is deliberate.
#include <QtGlobal>

namespace lk {

class Hct {
public:
    static Hct fromArgb(quint32 argb);
    // The sRGB colour nearest to the request: exact hue and tone, and as much of the chroma as
    // the gamut holds at that hue and tone.
    static Hct from(double hue, double chroma, double tone);
    // from() without computing the CAM16 coordinates of the result.
    static quint32 solveToArgb(double hue, double chroma, double tone);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    double tone() const { return _tone; }
    quint32 argb() const { return _argb; }

    // Relative luminance Y (0..100) and L* (0..100), the two scales contrast is computed on.
    static double yFromLstar(double lstar);
    static double lstarFromY(double y);
    static double lstarFromArgb(quint32 argb);

private:
    explicit Hct(quint32 argb);
    double _hue = 0;
    double _chroma = 0;
    double _tone = 0;
    quint32 _argb = 0;
};

} // namespace lk
