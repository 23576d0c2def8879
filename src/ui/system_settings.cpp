#include "ui/system_settings.h"

namespace lk {

bool SystemSettings::openAppSettings()
{
    return false;
}

} // namespace lk
