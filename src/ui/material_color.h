#pragma once
// The Material 3 "tonal spot" colour scheme generated from one seed colour, light or dark.
// It lives in the core library (no GUI types) so its arithmetic is tested against the
// reference implementation without a display; the QML side only wraps the ARGB values.
#include "ui/tonal_palette.h"
#include <array>

namespace lk {

enum class ColorRole : int {
    Primary,
    OnPrimary,
    PrimaryContainer,
    OnPrimaryContainer,
    InversePrimary,
    PrimaryFixed,
    PrimaryFixedDim,
    OnPrimaryFixed,
    OnPrimaryFixedVariant,
    Secondary,
    OnSecondary,
    SecondaryContainer,
    OnSecondaryContainer,
    SecondaryFixed,
    SecondaryFixedDim,
    OnSecondaryFixed,
    OnSecondaryFixedVariant,
    Tertiary,
    OnTertiary,
    TertiaryContainer,
    OnTertiaryContainer,
    TertiaryFixed,
    TertiaryFixedDim,
    OnTertiaryFixed,
    OnTertiaryFixedVariant,
    Error,
    OnError,
    ErrorContainer,
    OnErrorContainer,
    Background,
    OnBackground,
    Surface,
    OnSurface,
    SurfaceVariant,
    OnSurfaceVariant,
    SurfaceDim,
    SurfaceBright,
    SurfaceContainerLowest,
    SurfaceContainerLow,
    SurfaceContainer,
    SurfaceContainerHigh,
    SurfaceContainerHighest,
    InverseSurface,
    InverseOnSurface,
    Outline,
    OutlineVariant,
    Shadow,
    Scrim,
    SurfaceTint,
    Count
};

enum class PaletteRole : int { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error, Count };

class MaterialColorScheme {
public:
    static constexpr quint32 kDefaultSeed = 0xFF3B82F6;
    static constexpr int kRoleCount = int(ColorRole::Count);

    // contrastLevel: -1 (reduced) .. 0 (standard) .. 1 (high).
    static MaterialColorScheme tonalSpot(quint32 seedArgb, bool dark, double contrastLevel = 0.0);

    quint32 argb(ColorRole role) const { return _colors[std::size_t(role)]; }
    const TonalPalette &palette(PaletteRole role) const { return _palettes[std::size_t(role)]; }
    quint32 seed() const { return _seed; }
    bool isDark() const { return _dark; }

    // The role's name in lower camel case ("onPrimaryContainer"), as QML properties spell it.
    static const char *roleName(ColorRole role);

private:
    quint32 _seed = kDefaultSeed;
    bool _dark = false;
    std::array<TonalPalette, std::size_t(PaletteRole::Count)> _palettes{};
    std::array<quint32, kRoleCount> _colors{};
};

} // namespace lk
