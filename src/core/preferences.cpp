/*
 * Implements the preference store over one QSettings object, either the platform's per-user store
 * or a single INI file. Each read first checks the store's status. Each write or removal syncs to
 * storage before checking it, so a failing store throws Error naming the operation and the file.
 */
#include "core/preferences.h"
#include "core/errors.h"

namespace lk {

SettingsPreferences::SettingsPreferences(const QString &application)
    : _settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Larkspire"), application)
{
}

SettingsPreferences::SettingsPreferences(FileTag, const QString &path)
    : _settings(path, QSettings::IniFormat)
{
}

std::unique_ptr<SettingsPreferences> SettingsPreferences::atFile(const QString &path)
{
    // new is used because the FileTag constructor is private and make_unique could not reach it.
    return std::unique_ptr<SettingsPreferences>(new SettingsPreferences(FileTag{}, path));
}

void SettingsPreferences::_check(const char *what) const
{
    if (_settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("preferences %1 failed (%2)")
                        .arg(QString::fromLatin1(what), _settings.fileName()));
}

std::optional<QString> SettingsPreferences::getString(const QString &key) const
{
    _check("read");
    const QVariant v = _settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> SettingsPreferences::getInt(const QString &key) const
{
    _check("read");
    const QVariant v = _settings.value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // An absent key, or a value that does not read as a whole number, gives no result rather than
    // 0.
    if (!v.isValid() || !ok)
        return std::nullopt;
    return n;
}

std::optional<bool> SettingsPreferences::getBool(const QString &key) const
{
    _check("read");
    const QVariant v = _settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    // INI files hand booleans back as the texts "true" / "false".
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QLatin1String("true");
    return v.toBool();
}

void SettingsPreferences::_write(const QString &key, const QVariant &value)
{
    _settings.setValue(key, value);
    _settings.sync();
    _check("write");
}

void SettingsPreferences::setString(const QString &key, const QString &value) { _write(key, value); }
void SettingsPreferences::setInt(const QString &key, qint64 value) { _write(key, value); }
void SettingsPreferences::setBool(const QString &key, bool value) { _write(key, value); }

void SettingsPreferences::remove(const QString &key)
{
    _settings.remove(key);
    _settings.sync();
    _check("write");
}

} // namespace lk
