#include "ui/login_autostart.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace lk {

LoginAutostart::LoginAutostart(QString appId, QString executable, QString configHome)
    : _appId(std::move(appId)), _executable(std::move(executable)), _configHome(std::move(configHome))
{
}

LoginAutostart LoginAutostart::forThisProcess(const QString &appId)
{
    return LoginAutostart(appId, QCoreApplication::applicationFilePath(),
                          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString LoginAutostart::entryPath() const
{
    return _configHome + QStringLiteral("/autostart/") + _appId + QStringLiteral(".desktop");
}

bool LoginAutostart::isEnabled() const
{
    return !_appId.isEmpty() && !_configHome.isEmpty() && QFile::exists(entryPath());
}

QString LoginAutostart::execArgument(const QString &argument)
{
    // Field codes start with '%'; a literal one is doubled, quoted or not.
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) {
                                 return reserved.contains(c) || c == u'=';
                             });
    if (!needsQuotes)
        return text;
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QByteArray LoginAutostart::entry() const
{
    // The Exec key is itself a string value, whose escapes apply on top of the quoting.
    QString exec = execArgument(_executable);
    exec.replace(u'\\', QStringLiteral("\\\\"));
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Larkspire Duzi\n"
                                  "Exec=%1 --background\n"
                                  "Icon=%2\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(exec, _appId);
    return text.toUtf8();
}

bool LoginAutostart::setEnabled(bool enabled) const
{
    if (_appId.isEmpty() || _configHome.isEmpty())
        return false;
    const QString path = entryPath();
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry());
    return file.commit();
}

} // namespace lk
