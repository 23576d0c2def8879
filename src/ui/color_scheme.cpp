#include "ui/color_scheme.h"

namespace lk {

ColorScheme::ColorScheme(QObject *parent)
    : ColorScheme(MaterialColorScheme::kDefaultSeed, false, parent)
{
}

ColorScheme::ColorScheme(quint32 seedArgb, bool dark, QObject *parent)
    : QObject(parent), _light(MaterialColorScheme::tonalSpot(seedArgb, false)),
      _darkScheme(MaterialColorScheme::tonalSpot(seedArgb, true)), _dark(dark)
{
}

void ColorScheme::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
    Q_EMIT colorsChanged();
}

QColor ColorScheme::color(const QString &roleName) const
{
    for (int i = 0; i < MaterialColorScheme::kRoleCount; ++i) {
        if (roleName == QLatin1String(MaterialColorScheme::roleName(ColorRole(i))))
            return _color(ColorRole(i));
    }
    return {};
}

} // namespace lk
