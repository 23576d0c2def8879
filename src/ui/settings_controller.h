#pragma once
// What the settings page does beyond showing providers: the three facts it loads when it
// opens (LAN address, version, time of the last successful update check), the manual update
// check, renaming the device and the automatic-check switch. The page creates one and tells
// it when it closes; every asynchronous step looks at that before it changes anything, so a
// result arriving after the page has gone is dropped.
#include "l10n/app_localizations.h"
#include "app_state/app_state.h"
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>
#include <functional>
#include <optional>
#include <qcorotask.h>

class QQmlEngine;

namespace lk {

class SettingsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(lk::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool hasLanAddress READ hasLanAddress NOTIFY lanAddressChanged)
    Q_PROPERTY(QString lanAddress READ lanAddress NOTIFY lanAddressChanged)
    Q_PROPERTY(bool hasVersion READ hasVersion NOTIFY versionChanged)
    // version + "+" + build number
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool hasLastChecked READ hasLastChecked NOTIFY lastCheckedChanged)
    Q_PROPERTY(QDateTime lastChecked READ lastChecked NOTIFY lastCheckedChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // Where received files go: the chosen folder, else the default one.
    Q_PROPERTY(QString saveFolder READ saveFolder NOTIFY saveFolderChanged)
    Q_PROPERTY(bool saveFolderChosen READ saveFolderChosen NOTIFY saveFolderChanged)
    // What keeps the chosen folder from taking files, as of the last look: a
    // ReceiveServer::FolderProblem (0 when none).
    Q_PROPERTY(int saveFolderProblem READ saveFolderProblem NOTIFY saveFolderChanged)

public:
    // Where the page's facts come from. Each may yield nothing or fail; the fact then stays
    // unknown. An empty function never yields.
    struct Sources {
        std::function<QCoro::Task<std::optional<QString>>()> lanAddress;
        // The application's version and build number, e.g. {"1.4.2", "9"}.
        std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>()> packageInfo;
    };
    // This machine's first non-loopback IPv4 address, and the version and build number this
    // binary was built with. What pages use unless told otherwise.
    static Sources systemSources();
    // Where the pages that `engine` creates from now on take their facts from;
    // systemSources() for an engine never told.
    static void setSources(QQmlEngine &engine, Sources sources);

    explicit SettingsController(QObject *parent = nullptr);
    ~SettingsController() override;

    AppState *state() const { return _state; }
    void setState(AppState *state);
    bool isOpen() const { return _open; }
    bool hasLanAddress() const { return _lanAddress.has_value(); }
    QString lanAddress() const { return _lanAddress.value_or(QString()); }
    bool hasVersion() const { return _packageInfo.has_value(); }
    QString version() const;
    bool hasLastChecked() const { return _lastChecked.has_value(); }
    QDateTime lastChecked() const { return _lastChecked.value_or(QDateTime()); }
    bool checking() const { return _checking; }
    QString saveFolder() const { return _saveFolder; }
    bool saveFolderChosen() const { return _saveFolderChosen; }
    int saveFolderProblem() const { return _saveFolderProblem; }

    // Makes `folder` (a local folder's address) the save folder from the next offer on;
    // an empty address goes back to the default. A failing store ends in messageRequested.
    Q_INVOKABLE void chooseSaveFolder(const QUrl &folder);
    // Looks again at the save folder (it may have gone or come back since).
    Q_INVOKABLE void refreshSaveFolder();

    // Starts the three loads; called by QML once the page's properties are set, or by
    // C++ users directly.
    Q_INVOKABLE void start();
    // The page has gone: nothing it started may change it any more.
    Q_INVOKABLE void close();

    // Renames this device to `text` without surrounding white space; an empty name or a
    // missing identity changes nothing.
    Q_INVOKABLE void rename(const QString &text);
    QCoro::Task<void> renameAsync(QString text);

    // Runs a check unless one from this page is running. Ends with updateDialogRequested
    // (then `checking` stays on until updateDialogClosed) or messageRequested.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void updateDialogClosed();

    // Stores the switch, then runs the gated automatic check when it is on, or forgets a
    // pending update when it is off.
    Q_INVOKABLE void setAutoCheck(bool enabled);
    QCoro::Task<void> setAutoCheckAsync(bool enabled);

    // How long ago `time` was, by the state's clock, in the language of `l`.
    Q_INVOKABLE QString formatRelative(lk::AppLocalizations *l, const QDateTime &time) const;
    // The label of a language choice: undefined or empty follows the system.
    Q_INVOKABLE QString localeLabel(lk::AppLocalizations *l, const QVariant &locale) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void stateChanged();
    void openChanged();
    void lanAddressChanged();
    void versionChanged();
    void lastCheckedChanged();
    void checkingChanged();
    void saveFolderChanged();
    // A manual check succeeded while the page was open; `status` is an UpdateStatus.
    void updateDialogRequested(const QVariant &status);
    // A text for the page's snack bar.
    void messageRequested(const QString &text);
    // A rename went through.
    void renamed();

private:
    QCoro::Task<void> _loadLanAddress();
    QCoro::Task<void> _loadPackageInfo();
    void _loadLastChecked();
    QCoro::Task<void> _checkForUpdates();
    void _setChecking(bool checking);
    Sources _sources() const;

    QPointer<AppState> _state;
    bool _started = false;
    bool _open = true;
    bool _checking = false;
    std::optional<QString> _lanAddress;
    std::optional<std::pair<QString, QString>> _packageInfo;
    std::optional<QDateTime> _lastChecked;
    QString _saveFolder;
    bool _saveFolderChosen = false;
    int _saveFolderProblem = 0;
};

} // namespace lk
