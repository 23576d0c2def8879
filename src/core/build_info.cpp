#include "core/build_info.h"
#include "build_info_values.h"

namespace lk {

QString appVersion() { return QStringLiteral(LK_APP_VERSION); }
QString appBuildNumber() { return QStringLiteral(LK_BUILD_NUMBER); }

} // namespace lk
