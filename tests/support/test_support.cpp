#include "test_support.h"

namespace lk::test {

TempPreferences::TempPreferences()
    : _path(_dir.filePath(QStringLiteral("prefs.ini"))), _prefs(SettingsPreferences::atFile(_path))
{
}

} // namespace lk::test
