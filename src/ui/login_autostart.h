#pragma once
// "Start at login": an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<app id>.desktop)
// that starts this executable when the user's session starts. Whether the entry exists is
// the setting, so a user who removes the file by hand sees the switch off.
#include <QString>

namespace lk {

class LoginAutostart {
public:
    // `configHome` is the user's configuration folder (XDG_CONFIG_HOME, ~/.config);
    // `executable` the program the entry starts.
    LoginAutostart(QString appId, QString executable, QString configHome);
    // The entry for this process: its own executable, the platform's configuration folder.
    static LoginAutostart forThisProcess(const QString &appId);

    QString appId() const { return _appId; }
    QString entryPath() const;
    bool isEnabled() const;
    // Writes or removes the entry; false (and nothing half-written) when that fails.
    bool setEnabled(bool enabled) const;
    // The entry's text. It starts the program with --background: at login the window
    // stays hidden when the user keeps the application running in the background.
    QByteArray entry() const;

    // `argument` as one argument of a desktop entry's Exec key (quoted when it needs it).
    static QString execArgument(const QString &argument);

private:
    QString _appId;
    QString _executable;
    QString _configHome;
};

} // namespace lk
