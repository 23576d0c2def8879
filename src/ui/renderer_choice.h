#pragma once
// Which scene graph renderer the window uses. Without a GPU, OpenGL is a rasterizer in
// software that maps a whole compiler and compiles shaders at run time: under Xvfb that
// came to about 90 MiB of the window's 146 MiB resident. Qt Quick's own software renderer
// draws these screens (flat colours, text, simple shapes, no shader effects) for a fraction.
#include <QProcessEnvironment>
#include <QString>

namespace lk {

// Whether to draw with Qt Quick's software renderer: only when nobody chose a renderer in
// the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND) and OpenGL could only run in software
// (LIBGL_ALWAYS_SOFTWARE, or no render node in `driDir`, normally /dev/dri).
bool preferSoftwareRenderer(const QProcessEnvironment &environment, const QString &driDir = QStringLiteral("/dev/dri"));

// Applies the choice above to windows created from now on.
void chooseRenderer();

} // namespace lk
