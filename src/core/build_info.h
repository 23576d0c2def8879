#pragma once
// This build's version and build number. Both come from the build system through a
// generated header that only build_info.cpp includes, so a new build number recompiles
// one file.
#include <QString>

namespace lk {

QString appVersion();     // e.g. "1.0.0"
QString appBuildNumber(); // e.g. "1"

} // namespace lk
