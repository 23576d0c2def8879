#include "cli/cli_identity.h"
#include "core/errors.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lk::cli {

QString CliIdentity::storePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .absoluteFilePath(QStringLiteral("identity.ini"));
}

QString CliIdentity::historyPath()
{
    return QFileInfo(storePath()).dir().absoluteFilePath(QStringLiteral("history.json"));
}

QString CliIdentity::defaultName()
{
    return Identity::defaultName() + QStringLiteral(" (duzi)");
}

QCoro::Task<std::unique_ptr<CliIdentity>> CliIdentity::load(std::optional<QString> nameForRun)
{
    const QString path = storePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileSystemError(QStringLiteral("cannot create the folder of %1").arg(path));
    auto result = std::unique_ptr<CliIdentity>(new CliIdentity);
    result->_preferences = SettingsPreferences::atFile(path);
    auto loading = Identity::load(*result->_preferences);
    auto loaded = co_await std::move(loading);
    std::optional<QString> name = nameForRun;
    if (!name && !result->_preferences->getString(Identity::kDisplayNameKey))
        name = defaultName();
    if (name)
        loaded = std::make_shared<Identity>(loaded->id(), *name, result->_preferences.get(), loaded->kind(),
                                            loaded->platform());
    result->_identity = std::move(loaded);
    co_return result;
}

} // namespace lk::cli
