#pragma once
// The app's Material 3 colours for QML: every role of the tonal spot scheme generated from our
// seed colour, for the light or the dark theme as `dark` says. QML binds to the roles
// (ColorScheme.primary, ColorScheme.onSurface, ...) and they all change together.
#include "ui/material_color.h"
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lk {

class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryFixed READ primaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryFixedDim READ primaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryFixed READ onPrimaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryFixedVariant READ onPrimaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryFixed READ secondaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryFixedDim READ secondaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryFixed READ onSecondaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryFixedVariant READ onSecondaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryFixed READ tertiaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryFixedDim READ tertiaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryFixed READ onTertiaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryFixedVariant READ onTertiaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged)

public:
    explicit ColorScheme(QObject *parent = nullptr);
    ColorScheme(quint32 seedArgb, bool dark, QObject *parent = nullptr);

    bool dark() const { return _dark; }
    void setDark(bool dark);
    QColor seed() const { return QColor::fromRgba(_light.seed()); }
    // The colour of a role by its QML name ("onPrimary"); invalid for an unknown name.
    Q_INVOKABLE QColor color(const QString &roleName) const;

    QColor primary() const { return _color(ColorRole::Primary); }
    QColor onPrimary() const { return _color(ColorRole::OnPrimary); }
    QColor primaryContainer() const { return _color(ColorRole::PrimaryContainer); }
    QColor onPrimaryContainer() const { return _color(ColorRole::OnPrimaryContainer); }
    QColor inversePrimary() const { return _color(ColorRole::InversePrimary); }
    QColor primaryFixed() const { return _color(ColorRole::PrimaryFixed); }
    QColor primaryFixedDim() const { return _color(ColorRole::PrimaryFixedDim); }
    QColor onPrimaryFixed() const { return _color(ColorRole::OnPrimaryFixed); }
    QColor onPrimaryFixedVariant() const { return _color(ColorRole::OnPrimaryFixedVariant); }
    QColor secondary() const { return _color(ColorRole::Secondary); }
    QColor onSecondary() const { return _color(ColorRole::OnSecondary); }
    QColor secondaryContainer() const { return _color(ColorRole::SecondaryContainer); }
    QColor onSecondaryContainer() const { return _color(ColorRole::OnSecondaryContainer); }
    QColor secondaryFixed() const { return _color(ColorRole::SecondaryFixed); }
    QColor secondaryFixedDim() const { return _color(ColorRole::SecondaryFixedDim); }
    QColor onSecondaryFixed() const { return _color(ColorRole::OnSecondaryFixed); }
    QColor onSecondaryFixedVariant() const { return _color(ColorRole::OnSecondaryFixedVariant); }
    QColor tertiary() const { return _color(ColorRole::Tertiary); }
    QColor onTertiary() const { return _color(ColorRole::OnTertiary); }
    QColor tertiaryContainer() const { return _color(ColorRole::TertiaryContainer); }
    QColor onTertiaryContainer() const { return _color(ColorRole::OnTertiaryContainer); }
    QColor tertiaryFixed() const { return _color(ColorRole::TertiaryFixed); }
    QColor tertiaryFixedDim() const { return _color(ColorRole::TertiaryFixedDim); }
    QColor onTertiaryFixed() const { return _color(ColorRole::OnTertiaryFixed); }
    QColor onTertiaryFixedVariant() const { return _color(ColorRole::OnTertiaryFixedVariant); }
    QColor error() const { return _color(ColorRole::Error); }
    QColor onError() const { return _color(ColorRole::OnError); }
    QColor errorContainer() const { return _color(ColorRole::ErrorContainer); }
    QColor onErrorContainer() const { return _color(ColorRole::OnErrorContainer); }
    QColor background() const { return _color(ColorRole::Background); }
    QColor onBackground() const { return _color(ColorRole::OnBackground); }
    QColor surface() const { return _color(ColorRole::Surface); }
    QColor onSurface() const { return _color(ColorRole::OnSurface); }
    QColor surfaceVariant() const { return _color(ColorRole::SurfaceVariant); }
    QColor onSurfaceVariant() const { return _color(ColorRole::OnSurfaceVariant); }
    QColor surfaceDim() const { return _color(ColorRole::SurfaceDim); }
    QColor surfaceBright() const { return _color(ColorRole::SurfaceBright); }
    QColor surfaceContainerLowest() const { return _color(ColorRole::SurfaceContainerLowest); }
    QColor surfaceContainerLow() const { return _color(ColorRole::SurfaceContainerLow); }
    QColor surfaceContainer() const { return _color(ColorRole::SurfaceContainer); }
    QColor surfaceContainerHigh() const { return _color(ColorRole::SurfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return _color(ColorRole::SurfaceContainerHighest); }
    QColor inverseSurface() const { return _color(ColorRole::InverseSurface); }
    QColor inverseOnSurface() const { return _color(ColorRole::InverseOnSurface); }
    QColor outline() const { return _color(ColorRole::Outline); }
    QColor outlineVariant() const { return _color(ColorRole::OutlineVariant); }
    QColor shadow() const { return _color(ColorRole::Shadow); }
    QColor scrim() const { return _color(ColorRole::Scrim); }
    QColor surfaceTint() const { return _color(ColorRole::SurfaceTint); }

Q_SIGNALS:
    void darkChanged();
    void colorsChanged();

private:
    QColor _color(ColorRole role) const
    {
        return QColor::fromRgba((_dark ? _darkScheme : _light).argb(role));
    }

    MaterialColorScheme _light;
    MaterialColorScheme _darkScheme;
    bool _dark;
};

} // namespace lk
