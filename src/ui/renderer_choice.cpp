#include "ui/renderer_choice.h"
#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace lk {

bool preferSoftwareRenderer(const QProcessEnvironment &environment, const QString &driDir)
{
    for (const QString &chosen : {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("QSG_RHI_BACKEND")})
        if (!environment.value(chosen).isEmpty())
            return false;
    const QString forced = environment.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    if (!forced.isEmpty() && forced != QStringLiteral("0") && forced.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0)
        return true;
    // A GPU the drivers can render on shows as a render node; without one, Mesa falls back
    // to its software rasterizer.
    return QDir(driDir).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files | QDir::Dirs).isEmpty();
}

void chooseRenderer()
{
    if (preferSoftwareRenderer(QProcessEnvironment::systemEnvironment()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace lk
