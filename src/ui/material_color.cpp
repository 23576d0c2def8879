#include "ui/material_color.h"
#include "ui/hct.h"
#include <algorithm>
#include <cmath>
#include <optional>

namespace lk {

namespace {

double roundHalfUp(double x)
{
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1.0 : down;
}

// --- Contrast on the tone scale (WCAG ratios computed from L*) ----------------------------

double ratioOfYs(double y1, double y2)
{
    const double lighter = y1 > y2 ? y1 : y2;
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double a, double b)
{
    return ratioOfYs(Hct::yFromLstar(std::clamp(a, 0.0, 100.0)),
                     Hct::yFromLstar(std::clamp(b, 0.0, 100.0)));
}

// A tone at least `ratio` lighter than `tone`, or -1 when there is none. The 0.4 margin keeps
// the ratio after the colour is rounded to 8-bit sRGB.
double lighterTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = Hct::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1;
    const double result = Hct::lstarFromY(lightY) + 0.4;
    return result < 0 || result > 100 ? -1 : result;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = Hct::yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1;
    const double result = Hct::lstarFromY(darkY) - 0.4;
    return result < 0 || result > 100 ? -1 : result;
}

bool tonePrefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

// The tone for text or icons on a background of bgTone that reaches `ratio`, or comes closest.
double foregroundTone(double bgTone, double ratio)
{
    const double lighterSafe = lighterTone(bgTone, ratio);
    const double darkerSafe = darkerTone(bgTone, ratio);
    const double lighter = lighterSafe < 0.0 ? 100.0 : lighterSafe;
    const double darker = darkerSafe < 0.0 ? 0.0 : darkerSafe;
    const double lighterRatio = ratioOfTones(lighter, bgTone);
    const double darkerRatio = ratioOfTones(darker, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligibleDifference = std::abs(lighterRatio - darkerRatio) < 0.1
                                          && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference
                   ? lighter
                   : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// --- How each role picks its tone ---------------------------------------------------------

// A value for reduced (-1), standard (0), medium (0.5) and high (1) contrast, interpolated.
struct Curve {
    double low = 0, normal = 0, medium = 0, high = 0;
    bool constant = false;

    double get(double level) const
    {
        const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
        if (constant)
            return normal;
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return lerp(low, normal, (level - (-1)) / 1);
        if (level < 0.5)
            return lerp(normal, medium, (level - 0) / 0.5);
        if (level < 1.0)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

Curve fixed(double tone) { return Curve{tone, tone, tone, tone, true}; }

enum class Polarity { Nearer, Lighter };

// Two roles kept `delta` tones apart (a container and its accent, a fixed colour and its dim).
struct DeltaPair {
    ColorRole a;
    ColorRole b;
    double delta;
    Polarity polarity;
    bool stayTogether;
};

constexpr ColorRole kNoRole = ColorRole::Count;
// Stands for the surface with the most extreme tone in this brightness.
constexpr ColorRole kHighestSurface = ColorRole(int(ColorRole::Count) + 1);

struct RoleRule {
    PaletteRole palette;
    Curve lightTone;
    Curve darkTone;
    bool isBackground = false;
    ColorRole background = kNoRole;
    ColorRole secondBackground = kNoRole;
    Curve contrast{};
    std::optional<DeltaPair> pair{};
};

using R = ColorRole;
using P = PaletteRole;

RoleRule surfaceRole(Curve light, Curve dark) { return {P::Neutral, light, dark, true}; }

RoleRule onRole(P palette, double light, double dark, R background, Curve contrast,
                R secondBackground = kNoRole)
{
    return {palette, fixed(light), fixed(dark), false, background, secondBackground, contrast};
}

// An accent or its container: tones paired 10 apart, checked against the highest surface.
RoleRule accentRole(P palette, double light, double dark, R container, R accent, Curve contrast)
{
    return {palette, fixed(light), fixed(dark), true, kHighestSurface, kNoRole, contrast,
            DeltaPair{container, accent, 10, Polarity::Nearer, false}};
}

RoleRule fixedRole(P palette, double tone, R fixedRole, R fixedDim)
{
    return {palette, fixed(tone), fixed(tone), true, kHighestSurface, kNoRole, Curve{1, 1, 3, 4.5},
            DeltaPair{fixedRole, fixedDim, 10, Polarity::Lighter, true}};
}

RoleRule ruleOf(ColorRole role)
{
    const Curve accent{3, 4.5, 7, 7};
    const Curve container{1, 1, 3, 4.5};
    const Curve text{4.5, 7, 11, 21};
    const Curve textOnContainer{3, 4.5, 7, 11};
    switch (role) {
    case R::Primary:
        return accentRole(P::Primary, 40, 80, R::PrimaryContainer, R::Primary, accent);
    case R::OnPrimary: return onRole(P::Primary, 100, 20, R::Primary, text);
    case R::PrimaryContainer:
        return accentRole(P::Primary, 90, 30, R::PrimaryContainer, R::Primary, container);
    case R::OnPrimaryContainer:
        return onRole(P::Primary, 30, 90, R::PrimaryContainer, textOnContainer);
    case R::InversePrimary: return onRole(P::Primary, 80, 40, R::InverseSurface, accent);
    case R::PrimaryFixed: return fixedRole(P::Primary, 90, R::PrimaryFixed, R::PrimaryFixedDim);
    case R::PrimaryFixedDim: return fixedRole(P::Primary, 80, R::PrimaryFixed, R::PrimaryFixedDim);
    case R::OnPrimaryFixed:
        return onRole(P::Primary, 10, 10, R::PrimaryFixedDim, text, R::PrimaryFixed);
    case R::OnPrimaryFixedVariant:
        return onRole(P::Primary, 30, 30, R::PrimaryFixedDim, textOnContainer, R::PrimaryFixed);
    case R::Secondary:
        return accentRole(P::Secondary, 40, 80, R::SecondaryContainer, R::Secondary, accent);
    case R::OnSecondary: return onRole(P::Secondary, 100, 20, R::Secondary, text);
    case R::SecondaryContainer:
        return accentRole(P::Secondary, 90, 30, R::SecondaryContainer, R::Secondary, container);
    case R::OnSecondaryContainer:
        return onRole(P::Secondary, 30, 90, R::SecondaryContainer, textOnContainer);
    case R::SecondaryFixed:
        return fixedRole(P::Secondary, 90, R::SecondaryFixed, R::SecondaryFixedDim);
    case R::SecondaryFixedDim:
        return fixedRole(P::Secondary, 80, R::SecondaryFixed, R::SecondaryFixedDim);
    case R::OnSecondaryFixed:
        return onRole(P::Secondary, 10, 10, R::SecondaryFixedDim, text, R::SecondaryFixed);
    case R::OnSecondaryFixedVariant:
        return onRole(P::Secondary, 30, 30, R::SecondaryFixedDim, textOnContainer, R::SecondaryFixed);
    case R::Tertiary:
        return accentRole(P::Tertiary, 40, 80, R::TertiaryContainer, R::Tertiary, accent);
    case R::OnTertiary: return onRole(P::Tertiary, 100, 20, R::Tertiary, text);
    case R::TertiaryContainer:
        return accentRole(P::Tertiary, 90, 30, R::TertiaryContainer, R::Tertiary, container);
    case R::OnTertiaryContainer:
        return onRole(P::Tertiary, 30, 90, R::TertiaryContainer, textOnContainer);
    case R::TertiaryFixed:
        return fixedRole(P::Tertiary, 90, R::TertiaryFixed, R::TertiaryFixedDim);
    case R::TertiaryFixedDim:
        return fixedRole(P::Tertiary, 80, R::TertiaryFixed, R::TertiaryFixedDim);
    case R::OnTertiaryFixed:
        return onRole(P::Tertiary, 10, 10, R::TertiaryFixedDim, text, R::TertiaryFixed);
    case R::OnTertiaryFixedVariant:
        return onRole(P::Tertiary, 30, 30, R::TertiaryFixedDim, textOnContainer, R::TertiaryFixed);
    case R::Error: return accentRole(P::Error, 40, 80, R::ErrorContainer, R::Error, accent);
    case R::OnError: return onRole(P::Error, 100, 20, R::Error, text);
    case R::ErrorContainer:
        return accentRole(P::Error, 90, 30, R::ErrorContainer, R::Error, container);
    case R::OnErrorContainer: return onRole(P::Error, 30, 90, R::ErrorContainer, textOnContainer);
    case R::Background: return surfaceRole(fixed(98), fixed(6));
    case R::OnBackground: return onRole(P::Neutral, 10, 90, R::Background, Curve{3, 3, 4.5, 7});
    case R::Surface: return surfaceRole(fixed(98), fixed(6));
    case R::OnSurface: return onRole(P::Neutral, 10, 90, kHighestSurface, text);
    case R::SurfaceVariant: return {P::NeutralVariant, fixed(90), fixed(30), true};
    case R::OnSurfaceVariant:
        return onRole(P::NeutralVariant, 30, 80, kHighestSurface, textOnContainer);
    case R::SurfaceDim: return surfaceRole(Curve{87, 87, 80, 75}, fixed(6));
    case R::SurfaceBright: return surfaceRole(fixed(98), Curve{24, 24, 29, 34});
    case R::SurfaceContainerLowest: return surfaceRole(fixed(100), Curve{4, 4, 2, 0});
    case R::SurfaceContainerLow: return surfaceRole(Curve{96, 96, 96, 95}, Curve{10, 10, 11, 12});
    case R::SurfaceContainer: return surfaceRole(Curve{94, 94, 92, 90}, Curve{12, 12, 16, 20});
    case R::SurfaceContainerHigh: return surfaceRole(Curve{92, 92, 88, 85}, Curve{17, 17, 21, 25});
    case R::SurfaceContainerHighest:
        return surfaceRole(Curve{90, 90, 84, 80}, Curve{22, 22, 26, 30});
    case R::InverseSurface: return surfaceRole(fixed(20), fixed(90));
    case R::InverseOnSurface: return onRole(P::Neutral, 95, 20, R::InverseSurface, text);
    case R::Outline: return onRole(P::NeutralVariant, 50, 60, kHighestSurface, Curve{1.5, 3, 4.5, 7});
    case R::OutlineVariant: return onRole(P::NeutralVariant, 80, 30, kHighestSurface, container);
    case R::Shadow:
    case R::Scrim: return {P::Neutral, fixed(0), fixed(0)};
    case R::SurfaceTint: return {P::Primary, fixed(40), fixed(80), true};
    case R::Count: break;
    }
    Q_UNREACHABLE();
}

// Resolves tones role by role; a role's tone may depend on its background's, recursively.
class ToneResolver {
public:
    ToneResolver(bool dark, double contrastLevel) : _dark(dark), _level(contrastLevel) {}

    double tone(ColorRole role)
    {
        auto &cached = _tones[std::size_t(role)];
        if (!cached)
            cached = _compute(role);
        return *cached;
    }

private:
    ColorRole _background(ColorRole background) const
    {
        if (background == kHighestSurface)
            return _dark ? R::SurfaceBright : R::SurfaceDim;
        return background;
    }

    double _initialTone(const RoleRule &rule) const
    {
        return (_dark ? rule.darkTone : rule.lightTone).get(_level);
    }

    double _compute(ColorRole role);
    double _computePaired(ColorRole role, const RoleRule &rule);

    bool _dark;
    double _level;
    std::array<std::optional<double>, MaterialColorScheme::kRoleCount> _tones{};
};

double ToneResolver::_computePaired(ColorRole role, const RoleRule &rule)
{
    const DeltaPair &pair = *rule.pair;
    const bool aIsNearer = pair.polarity == Polarity::Nearer || !_dark;
    const ColorRole nearer = aIsNearer ? pair.a : pair.b;
    const ColorRole farther = aIsNearer ? pair.b : pair.a;
    const RoleRule nearerRule = ruleOf(nearer);
    const RoleRule fartherRule = ruleOf(farther);
    const double expansionDir = _dark ? 1 : -1;
    const double delta = pair.delta;
    double nTone = _initialTone(nearerRule);
    double fTone = _initialTone(fartherRule);

    // Both must first be legible on the background.
    if (rule.background != kNoRole && nearerRule.background != kNoRole
        && fartherRule.background != kNoRole) {
        const double bgTone = tone(_background(rule.background));
        const double nContrast = nearerRule.contrast.get(_level);
        const double fContrast = fartherRule.contrast.get(_level);
        if (ratioOfTones(bgTone, nTone) < nContrast)
            nTone = foregroundTone(bgTone, nContrast);
        if (ratioOfTones(bgTone, fTone) < fContrast)
            fTone = foregroundTone(bgTone, fContrast);
        if (_level < 0) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }
    }

    // Then keep them delta apart, pushing the farther one outwards, or failing that the nearer.
    if ((fTone - nTone) * expansionDir < delta) {
        fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
        if ((fTone - nTone) * expansionDir < delta)
            nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
    }

    // Tones 50..59 give poor contrast against both black and white text: avoid them.
    const auto leaveMiddle = [&] {
        if (expansionDir > 0) {
            nTone = 60;
            fTone = std::max(fTone, nTone + delta * expansionDir);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone + delta * expansionDir);
        }
    };
    if (50 <= nTone && nTone < 60) {
        leaveMiddle();
    } else if (50 <= fTone && fTone < 60) {
        if (pair.stayTogether)
            leaveMiddle();
        else
            fTone = expansionDir > 0 ? 60 : 49;
    }
    return role == nearer ? nTone : fTone;
}

double ToneResolver::_compute(ColorRole role)
{
    const RoleRule rule = ruleOf(role);
    if (rule.pair)
        return _computePaired(role, rule);

    double answer = _initialTone(rule);
    if (rule.background == kNoRole)
        return answer;

    const double bgTone = tone(_background(rule.background));
    const double desiredRatio = rule.contrast.get(_level);
    if (ratioOfTones(bgTone, answer) < desiredRatio || _level < 0)
        answer = foregroundTone(bgTone, desiredRatio);
    if (rule.isBackground && 50 <= answer && answer < 60)
        answer = ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;

    if (rule.secondBackground == kNoRole)
        return answer;

    // Text on two backgrounds (a fixed colour and its dim) must read on both.
    const double bgTone1 = bgTone;
    const double bgTone2 = tone(_background(rule.secondBackground));
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (ratioOfTones(upper, answer) >= desiredRatio && ratioOfTones(lower, answer) >= desiredRatio)
        return answer;
    const double lightOption = lighterTone(upper, desiredRatio);
    const double darkOption = darkerTone(lower, desiredRatio);
    const int available = (lightOption != -1) + (darkOption != -1);
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2))
        return lightOption < 0 ? 100 : lightOption;
    if (available == 1)
        return lightOption != -1 ? lightOption : darkOption;
    return darkOption < 0 ? 0 : darkOption;
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

constexpr const char *kRoleNames[] = {
    "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "inversePrimary",
    "primaryFixed", "primaryFixedDim", "onPrimaryFixed", "onPrimaryFixedVariant",
    "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer",
    "secondaryFixed", "secondaryFixedDim", "onSecondaryFixed", "onSecondaryFixedVariant",
    "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
    "tertiaryFixed", "tertiaryFixedDim", "onTertiaryFixed", "onTertiaryFixedVariant",
    "error", "onError", "errorContainer", "onErrorContainer",
    "background", "onBackground", "surface", "onSurface", "surfaceVariant", "onSurfaceVariant",
    "surfaceDim", "surfaceBright", "surfaceContainerLowest", "surfaceContainerLow",
    "surfaceContainer", "surfaceContainerHigh", "surfaceContainerHighest",
    "inverseSurface", "inverseOnSurface", "outline", "outlineVariant",
    "shadow", "scrim", "surfaceTint",
};
static_assert(std::size(kRoleNames) == MaterialColorScheme::kRoleCount);

} // namespace

MaterialColorScheme MaterialColorScheme::tonalSpot(quint32 seedArgb, bool dark, double contrastLevel)
{
    MaterialColorScheme scheme;
    scheme._seed = seedArgb;
    scheme._dark = dark;
    // Tonal spot: the seed's hue at a calm chroma, a muted secondary, a tertiary 60 degrees on,
    // near-grey neutrals, and a fixed red for errors.
    const Hct source = Hct::fromArgb(seedArgb);
    const double hue = source.hue();
    scheme._palettes = {TonalPalette(hue, 36.0), TonalPalette(hue, 16.0),
                        TonalPalette(sanitizeDegrees(hue + 60.0), 24.0), TonalPalette(hue, 6.0),
                        TonalPalette(hue, 8.0), TonalPalette(25.0, 84.0)};

    ToneResolver resolver(dark, contrastLevel);
    for (int i = 0; i < kRoleCount; ++i) {
        const auto role = ColorRole(i);
        const TonalPalette &palette = scheme.palette(ruleOf(role).palette);
        scheme._colors[std::size_t(i)] = palette.tone(resolver.tone(role));
    }
    return scheme;
}

const char *MaterialColorScheme::roleName(ColorRole role)
{
    return role >= ColorRole(0) && role < ColorRole::Count ? kRoleNames[int(role)] : "";
}

} // namespace lk
