#pragma once
// The message catalogue: every text a screen shows. Abstract, with one pure virtual member
// per message, so each language's implementation must provide all of them or fail to
// compile. Fixed texts are constant properties QML binds to; texts with inserted values
// (names, counts, sizes, errors' own texts) are invokable members that return the finished
// text, so no screen ever glues translated fragments together itself. Inserted values are
// never translated. Text a peer chose is cleaned and isolated here, before any language
// composes it, so no screen and no language can forget it.
#include "core/formatting.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace lk {

class AppLocalizations : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeName READ localeName CONSTANT)

    // Shared
    Q_PROPERTY(QString appTitle READ appTitle CONSTANT)

    // Receive prompt
    Q_PROPERTY(QString receiveDecline READ receiveDecline CONSTANT)
    Q_PROPERTY(QString receiveAccept READ receiveAccept CONSTANT)

    // Home page
    Q_PROPERTY(QString homeTransfersTooltip READ homeTransfersTooltip CONSTANT)
    Q_PROPERTY(QString homeSettingsTooltip READ homeSettingsTooltip CONSTANT)
    Q_PROPERTY(QString selfBannerVisible READ selfBannerVisible CONSTANT)
    Q_PROPERTY(QString selfBannerStarting READ selfBannerStarting CONSTANT)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle CONSTANT)
    Q_PROPERTY(QString emptyStateHint READ emptyStateHint CONSTANT)
    Q_PROPERTY(QString deviceRowSeparator READ deviceRowSeparator CONSTANT)
    Q_PROPERTY(QString permissionTitle READ permissionTitle CONSTANT)
    Q_PROPERTY(QString permissionExplanation READ permissionExplanation CONSTANT)
    Q_PROPERTY(QString permissionOpenSettings READ permissionOpenSettings CONSTANT)
    Q_PROPERTY(QString permissionRetry READ permissionRetry CONSTANT)

    // Send page
    Q_PROPERTY(QString sendNoFiles READ sendNoFiles CONSTANT)
    Q_PROPERTY(QString sendAddFiles READ sendAddFiles CONSTANT)
    Q_PROPERTY(QString removeFile READ removeFile CONSTANT)
    Q_PROPERTY(QString navigateBack READ navigateBack CONSTANT)
    Q_PROPERTY(QString sendSending READ sendSending CONSTANT)
    Q_PROPERTY(QString sendSuccess READ sendSuccess CONSTANT)
    Q_PROPERTY(QString sendRejected READ sendRejected CONSTANT)

    // File picker (shown when the desktop offers no file chooser of its own)
    Q_PROPERTY(QString pickerTitle READ pickerTitle CONSTANT)
    Q_PROPERTY(QString pickerParentFolder READ pickerParentFolder CONSTANT)
    Q_PROPERTY(QString pickerHomeFolder READ pickerHomeFolder CONSTANT)
    Q_PROPERTY(QString pickerEmptyFolder READ pickerEmptyFolder CONSTANT)
    Q_PROPERTY(QString pickerUnavailable READ pickerUnavailable CONSTANT)

    // Transfers page
    Q_PROPERTY(QString transfersTitle READ transfersTitle CONSTANT)
    Q_PROPERTY(QString transfersEmpty READ transfersEmpty CONSTANT)
    Q_PROPERTY(QString statusPending READ statusPending CONSTANT)
    Q_PROPERTY(QString statusAwaitingApproval READ statusAwaitingApproval CONSTANT)
    Q_PROPERTY(QString statusInProgress READ statusInProgress CONSTANT)
    Q_PROPERTY(QString statusCompleted READ statusCompleted CONSTANT)
    Q_PROPERTY(QString statusFailed READ statusFailed CONSTANT)
    Q_PROPERTY(QString statusCancelled READ statusCancelled CONSTANT)
    Q_PROPERTY(QString statusRejected READ statusRejected CONSTANT)

    // Settings page
    Q_PROPERTY(QString settingsTitle READ settingsTitle CONSTANT)
    Q_PROPERTY(QString sectionIdentity READ sectionIdentity CONSTANT)
    Q_PROPERTY(QString sectionPreferences READ sectionPreferences CONSTANT)
    Q_PROPERTY(QString sectionNetwork READ sectionNetwork CONSTANT)
    Q_PROPERTY(QString sectionAbout READ sectionAbout CONSTANT)
    Q_PROPERTY(QString settingsDisplayName READ settingsDisplayName CONSTANT)
    Q_PROPERTY(QString settingsDeviceId READ settingsDeviceId CONSTANT)
    Q_PROPERTY(QString settingsLanguage READ settingsLanguage CONSTANT)
    Q_PROPERTY(QString settingsLanAddress READ settingsLanAddress CONSTANT)
    Q_PROPERTY(QString settingsDetecting READ settingsDetecting CONSTANT)
    Q_PROPERTY(QString settingsListeningPort READ settingsListeningPort CONSTANT)
    Q_PROPERTY(QString settingsVersion READ settingsVersion CONSTANT)
    Q_PROPERTY(QString settingsValueMissing READ settingsValueMissing CONSTANT)
    Q_PROPERTY(QString settingsCheckForUpdates READ settingsCheckForUpdates CONSTANT)
    Q_PROPERTY(QString settingsNeverChecked READ settingsNeverChecked CONSTANT)
    Q_PROPERTY(QString settingsAutoCheckTitle READ settingsAutoCheckTitle CONSTANT)
    Q_PROPERTY(QString settingsAutoCheckSubtitle READ settingsAutoCheckSubtitle CONSTANT)
    Q_PROPERTY(QString relativeJustNow READ relativeJustNow CONSTANT)
    Q_PROPERTY(QString languageFollowSystem READ languageFollowSystem CONSTANT)
    Q_PROPERTY(QString languageEnglish READ languageEnglish CONSTANT)
    Q_PROPERTY(QString languageChinese READ languageChinese CONSTANT)
    Q_PROPERTY(QString dialogCancel READ dialogCancel CONSTANT)
    Q_PROPERTY(QString dialogSave READ dialogSave CONSTANT)

    // Update banner and dialog
    Q_PROPERTY(QString updateBannerSubtitle READ updateBannerSubtitle CONSTANT)
    Q_PROPERTY(QString updateBannerDismiss READ updateBannerDismiss CONSTANT)
    Q_PROPERTY(QString updateWhatsNew READ updateWhatsNew CONSTANT)
    Q_PROPERTY(QString updateNoDownload READ updateNoDownload CONSTANT)
    Q_PROPERTY(QString updateSkip READ updateSkip CONSTANT)
    Q_PROPERTY(QString updateLater READ updateLater CONSTANT)
    Q_PROPERTY(QString updateDownload READ updateDownload CONSTANT)
    Q_PROPERTY(QString upToDateTitle READ upToDateTitle CONSTANT)
    Q_PROPERTY(QString upToDateOk READ upToDateOk CONSTANT)
    // Sending progress, outgoing records, history
    Q_PROPERTY(QString sendCancel READ sendCancel CONSTANT)
    Q_PROPERTY(QString sendCancelled READ sendCancelled CONSTANT)
    Q_PROPERTY(QString transferOpen READ transferOpen CONSTANT)
    Q_PROPERTY(QString transferShowInFolder READ transferShowInFolder CONSTANT)
    Q_PROPERTY(QString transfersClearFinished READ transfersClearFinished CONSTANT)
    Q_PROPERTY(QString transferMissing READ transferMissing CONSTANT)
    // Running in the background, start at login
    Q_PROPERTY(QString sectionDesktop READ sectionDesktop CONSTANT)
    Q_PROPERTY(QString settingsKeepRunningTitle READ settingsKeepRunningTitle CONSTANT)
    Q_PROPERTY(QString settingsKeepRunningSubtitle READ settingsKeepRunningSubtitle CONSTANT)
    Q_PROPERTY(QString settingsKeepRunningNoTray READ settingsKeepRunningNoTray CONSTANT)
    Q_PROPERTY(QString settingsStartAtLoginTitle READ settingsStartAtLoginTitle CONSTANT)
    Q_PROPERTY(QString settingsStartAtLoginSubtitle READ settingsStartAtLoginSubtitle CONSTANT)
    Q_PROPERTY(QString settingsStartAtLoginFailed READ settingsStartAtLoginFailed CONSTANT)
    Q_PROPERTY(QString trayShow READ trayShow CONSTANT)
    Q_PROPERTY(QString trayQuit READ trayQuit CONSTANT)
    // Save folder
    Q_PROPERTY(QString settingsSaveFolderTitle READ settingsSaveFolderTitle CONSTANT)
    Q_PROPERTY(QString settingsSaveFolderReset READ settingsSaveFolderReset CONSTANT)
    Q_PROPERTY(QString settingsSaveFolderMissing READ settingsSaveFolderMissing CONSTANT)
    Q_PROPERTY(QString settingsSaveFolderNotAFolder READ settingsSaveFolderNotAFolder CONSTANT)
    Q_PROPERTY(QString settingsSaveFolderNotWritable READ settingsSaveFolderNotWritable CONSTANT)
    Q_PROPERTY(QString settingsSaveFolderStoreFailed READ settingsSaveFolderStoreFailed CONSTANT)
    Q_PROPERTY(QString pickerFolderTitle READ pickerFolderTitle CONSTANT)
    Q_PROPERTY(QString pickerUseFolder READ pickerUseFolder CONSTANT)

    // Reaching peers by address, network choice
    Q_PROPERTY(QString sendToAddress READ sendToAddress CONSTANT)
    Q_PROPERTY(QString sendToAddressHint READ sendToAddressHint CONSTANT)
    Q_PROPERTY(QString sendToAddressField READ sendToAddressField CONSTANT)
    Q_PROPERTY(QString sendToAddressConnect READ sendToAddressConnect CONSTANT)
    Q_PROPERTY(QString sendToAddressConnecting READ sendToAddressConnecting CONSTANT)
    Q_PROPERTY(QString reachInvalidAddress READ reachInvalidAddress CONSTANT)
    Q_PROPERTY(QString reachNotFound READ reachNotFound CONSTANT)
    Q_PROPERTY(QString reachTimedOut READ reachTimedOut CONSTANT)
    Q_PROPERTY(QString reachRefused READ reachRefused CONSTANT)
    Q_PROPERTY(QString reachNotOurs READ reachNotOurs CONSTANT)
    Q_PROPERTY(QString rememberedAdded READ rememberedAdded CONSTANT)
    Q_PROPERTY(QString rememberedUnreachable READ rememberedUnreachable CONSTANT)
    Q_PROPERTY(QString rememberedForget READ rememberedForget CONSTANT)
    Q_PROPERTY(QString nobodyFoundTitle READ nobodyFoundTitle CONSTANT)
    Q_PROPERTY(QString nobodyFoundCauses READ nobodyFoundCauses CONSTANT)
    Q_PROPERTY(QString networkAddresses READ networkAddresses CONSTANT)
    Q_PROPERTY(QString networkNoAddress READ networkNoAddress CONSTANT)
    Q_PROPERTY(QString networkInterfaces READ networkInterfaces CONSTANT)
    Q_PROPERTY(QString networkInterfacesAll READ networkInterfacesAll CONSTANT)
    Q_PROPERTY(QString networkVisible READ networkVisible CONSTANT)
    Q_PROPERTY(QString networkVisibleSubtitle READ networkVisibleSubtitle CONSTANT)

public:
    using QObject::QObject;

    // "en" or "zh".
    virtual QString localeName() const = 0;

    // --- Shared ---
    virtual QString appTitle() const = 0;

    // --- Receive prompt ---
    Q_INVOKABLE QString receiveDialogTitle(const QString &name) const { return _receiveDialogTitle(isolatePeerText(name)); }
    // English has one form for exactly one file and another for every other count, 0 included.
    Q_INVOKABLE virtual QString receiveSummary(int count, const QString &size) const = 0;
    virtual QString receiveDecline() const = 0;
    virtual QString receiveAccept() const = 0;
    // The sender stopped waiting while its offer was on screen.
    Q_INVOKABLE QString receiveWithdrawn(const QString &name) const { return _receiveWithdrawn(isolatePeerText(name)); }

    // --- Desktop notifications ---
    // A transfer finished while the window was in the background.
    QString notificationReceivedTitle(const QString &name) const { return _notificationReceivedTitle(isolatePeerText(name)); }
    virtual QString notificationOpenFolder() const = 0;

    // --- Home page ---
    virtual QString homeTransfersTooltip() const = 0;
    virtual QString homeSettingsTooltip() const = 0;
    Q_INVOKABLE virtual QString identityLoadFailed(const QString &error) const = 0;
    Q_INVOKABLE virtual QString discoveryError(const QString &error) const = 0;
    virtual QString selfBannerVisible() const = 0;
    virtual QString selfBannerStarting() const = 0;
    virtual QString emptyStateTitle() const = 0;
    virtual QString emptyStateHint() const = 0;
    virtual QString deviceRowSeparator() const = 0;
    // Address, separator, then the platform (or the kind's name when there is none).
    // The detail may be a platform the peer announced.
    Q_INVOKABLE QString deviceSubtitle(const QString &address, const QString &detail) const
    {
        return _deviceSubtitle(address, isolatePeerText(detail));
    }
    virtual QString permissionTitle() const = 0;
    virtual QString permissionExplanation() const = 0;
    virtual QString permissionOpenSettings() const = 0;
    virtual QString permissionRetry() const = 0;

    // --- Send page ---
    Q_INVOKABLE QString sendTo(const QString &name) const { return _sendTo(isolatePeerText(name)); }
    virtual QString sendNoFiles() const = 0;
    virtual QString sendAddFiles() const = 0;
    // Accessible names of icon buttons that show no text.
    virtual QString removeFile() const = 0;
    // The same for one file's own button: says which file it takes away.
    Q_INVOKABLE QString removeNamedFile(const QString &name) const { return _removeNamedFile(isolatePeerText(name)); }
    virtual QString navigateBack() const = 0;
    Q_INVOKABLE virtual QString sendButton(const QString &size) const = 0;
    virtual QString sendSending() const = 0;
    virtual QString sendSuccess() const = 0;
    virtual QString sendRejected() const = 0;
    // The common ways a connection fails, so the system's words (in its own language) are
    // shown only as a last resort.
    virtual QString sendFailedRefused() const = 0;
    virtual QString sendFailedTimedOut() const = 0;
    virtual QString sendFailedUnreachable() const = 0;
    virtual QString sendFailedReset() const = 0;
    virtual QString sendFailedHostNotFound() const = 0;
    // --- File picker ---
    virtual QString pickerTitle() const = 0;
    virtual QString pickerParentFolder() const = 0;
    virtual QString pickerHomeFolder() const = 0;
    virtual QString pickerEmptyFolder() const = 0;
    // The accept button with the number of files chosen so far.
    Q_INVOKABLE virtual QString pickerAdd(int count) const = 0;
    // No dialog could be shown at all.
    virtual QString pickerUnavailable() const = 0;
    // Any failure without a message of its own: prefix, then the failure's own text, which
    // may quote a peer's answer.
    Q_INVOKABLE QString genericError(const QString &error) const { return _genericError(isolatePeerText(error)); }

    // --- Transfers page ---
    virtual QString transfersTitle() const = 0;
    virtual QString transfersEmpty() const = 0;
    // Title of a row with several (or zero) files; always the plural form.
    Q_INVOKABLE virtual QString transferSummaryMulti(int count, const QString &size) const = 0;
    Q_INVOKABLE QString transferSubtitle(const QString &peerName, const QString &label) const
    {
        return _transferSubtitle(isolatePeerText(peerName), label);
    }
    virtual QString statusPending() const = 0;
    virtual QString statusAwaitingApproval() const = 0;
    virtual QString statusInProgress() const = 0;
    virtual QString statusCompleted() const = 0;
    virtual QString statusFailed() const = 0;
    virtual QString statusCancelled() const = 0;
    virtual QString statusRejected() const = 0;
    // The label of a transfer status by its index (pending, awaitingApproval, inProgress,
    // completed, failed, cancelled, rejected); empty for an index outside that range.
    Q_INVOKABLE QString statusLabel(int index) const;

    // --- Settings page ---
    virtual QString settingsTitle() const = 0;
    // Section headers as written; the page shows them in upper case.
    virtual QString sectionIdentity() const = 0;
    virtual QString sectionPreferences() const = 0;
    virtual QString sectionNetwork() const = 0;
    virtual QString sectionAbout() const = 0;
    // Also the rename dialog's title.
    virtual QString settingsDisplayName() const = 0;
    virtual QString settingsDeviceId() const = 0;
    // Also the language dialog's title.
    virtual QString settingsLanguage() const = 0;
    virtual QString settingsLanAddress() const = 0;
    virtual QString settingsDetecting() const = 0;
    virtual QString settingsListeningPort() const = 0;
    virtual QString settingsVersion() const = 0;
    // Shown for a port or version that is not known.
    virtual QString settingsValueMissing() const = 0;
    virtual QString settingsCheckForUpdates() const = 0;
    virtual QString settingsNeverChecked() const = 0;
    Q_INVOKABLE virtual QString lastChecked(const QString &relative) const = 0;
    virtual QString settingsAutoCheckTitle() const = 0;
    virtual QString settingsAutoCheckSubtitle() const = 0;
    virtual QString relativeJustNow() const = 0;
    Q_INVOKABLE virtual QString relativeMinutes(int minutes) const = 0;
    Q_INVOKABLE virtual QString relativeHours(int hours) const = 0;
    Q_INVOKABLE virtual QString relativeDays(int days) const = 0;
    virtual QString languageFollowSystem() const = 0;
    virtual QString languageEnglish() const = 0;
    virtual QString languageChinese() const = 0;
    virtual QString dialogCancel() const = 0;
    virtual QString dialogSave() const = 0;
    Q_INVOKABLE virtual QString updateCheckFailed(const QString &error) const = 0;

    // --- Update banner and dialog ---
    Q_INVOKABLE virtual QString updateBannerTitle(const QString &version) const = 0;
    virtual QString updateBannerSubtitle() const = 0;
    virtual QString updateBannerDismiss() const = 0;
    Q_INVOKABLE virtual QString updateDialogTitle(const QString &version) const = 0;
    // `current` and `latest` are version + "+" + build.
    Q_INVOKABLE virtual QString updateBody(const QString &current, const QString &latest) const = 0;
    virtual QString updateWhatsNew() const = 0;
    virtual QString updateNoDownload() const = 0;
    virtual QString updateSkip() const = 0;
    virtual QString updateLater() const = 0;
    virtual QString updateDownload() const = 0;
    virtual QString upToDateTitle() const = 0;
    // Two lines.
    Q_INVOKABLE virtual QString upToDateBody(const QString &current, const QString &latest) const = 0;
    virtual QString upToDateOk() const = 0;
    Q_INVOKABLE virtual QString couldNotOpen(const QString &address) const = 0;

    // --- Sending progress, outgoing records, history ---
    Q_INVOKABLE QString sendWaiting(const QString &name) const { return _sendWaiting(isolatePeerText(name)); }
    virtual QString sendCancel() const = 0;
    // The neutral word shown once the user stopped a send.
    virtual QString sendCancelled() const = 0;
    // Bytes done of the total and the percentage: "1.2 GB of 10 GB · 12%".
    Q_INVOKABLE virtual QString progressBytes(const QString &done, const QString &total, int percent) const = 0;
    // The smoothed rate and the time left: "85 MB/s · 1:40 left".
    Q_INVOKABLE virtual QString progressRate(const QString &rate, const QString &left) const = 0;
    // The file being sent with its own count: "a.zip · 20 MB of 700 MB".
    Q_INVOKABLE QString progressFile(const QString &name, const QString &done, const QString &size) const
    {
        return _progressFile(isolatePeerText(name), done, size);
    }
    // The subtitle of an outgoing record, as transferSubtitle is of an incoming one.
    Q_INVOKABLE QString transferSubtitleTo(const QString &peerName, const QString &label) const
    {
        return _transferSubtitleTo(isolatePeerText(peerName), label);
    }
    virtual QString transferOpen() const = 0;
    virtual QString transferShowInFolder() const = 0;
    virtual QString transfersClearFinished() const = 0;
    // A received file that is no longer where it was saved.
    virtual QString transferMissing() const = 0;
    // When a record ended, against `now` (both local time): "Today 14:03", else its date.
    Q_INVOKABLE QString recordTime(const QDateTime &when, const QDateTime &now) const;
    // Running in the background, start at login
    virtual QString sectionDesktop() const = 0;
    virtual QString settingsKeepRunningTitle() const = 0;
    virtual QString settingsKeepRunningSubtitle() const = 0;
    virtual QString settingsKeepRunningNoTray() const = 0;
    virtual QString settingsStartAtLoginTitle() const = 0;
    virtual QString settingsStartAtLoginSubtitle() const = 0;
    virtual QString settingsStartAtLoginFailed() const = 0;
    virtual QString trayShow() const = 0;
    virtual QString trayQuit() const = 0;
    // --- Reaching peers by address, network choice ---
    virtual QString sendToAddress() const = 0;
    virtual QString sendToAddressHint() const = 0;
    virtual QString sendToAddressField() const = 0;
    virtual QString sendToAddressConnect() const = 0;
    virtual QString sendToAddressConnecting() const = 0;
    virtual QString reachInvalidAddress() const = 0;
    virtual QString reachNotFound() const = 0;
    virtual QString reachTimedOut() const = 0;
    virtual QString reachRefused() const = 0;
    virtual QString reachNotOurs() const = 0;
    virtual QString rememberedAdded() const = 0;
    virtual QString rememberedUnreachable() const = 0;
    virtual QString rememberedForget() const = 0;
    virtual QString nobodyFoundTitle() const = 0;
    virtual QString nobodyFoundCauses() const = 0;
    virtual QString networkAddresses() const = 0;
    virtual QString networkNoAddress() const = 0;
    virtual QString networkInterfaces() const = 0;
    virtual QString networkInterfacesAll() const = 0;
    virtual QString networkVisible() const = 0;
    virtual QString networkVisibleSubtitle() const = 0;
    Q_INVOKABLE virtual QString multicastBlocked(const QString &interfaceName) const = 0;
    // Save folder
    virtual QString settingsSaveFolderTitle() const = 0;
    virtual QString settingsSaveFolderReset() const = 0;
    virtual QString settingsSaveFolderMissing() const = 0;
    virtual QString settingsSaveFolderNotAFolder() const = 0;
    virtual QString settingsSaveFolderNotWritable() const = 0;
    virtual QString settingsSaveFolderStoreFailed() const = 0;
    virtual QString pickerFolderTitle() const = 0;
    virtual QString pickerUseFolder() const = 0;

private:
    // Each language's composition of the messages that carry peer text, handed the peer's
    // text already isolated.
    virtual QString _receiveDialogTitle(const QString &name) const = 0;
    virtual QString _receiveWithdrawn(const QString &name) const = 0;
    virtual QString _notificationReceivedTitle(const QString &name) const = 0;
    virtual QString _deviceSubtitle(const QString &address, const QString &detail) const = 0;
    virtual QString _removeNamedFile(const QString &name) const = 0;
    virtual QString _sendTo(const QString &name) const = 0;
    virtual QString _transferSubtitle(const QString &peerName, const QString &label) const = 0;
    virtual QString _genericError(const QString &error) const = 0;
    // Sending progress, outgoing records, history
    virtual QString _sendWaiting(const QString &name) const = 0;
    virtual QString _progressFile(const QString &name, const QString &done, const QString &size) const = 0;
    virtual QString _transferSubtitleTo(const QString &peerName, const QString &label) const = 0;
    virtual QString _today(const QString &time) const = 0;
    virtual QString _date(const QDate &date) const = 0;
};

// The language codes the catalogue exists in, in order of preference ("en" first, the
// fallback).
QStringList supportedLanguages();

// The language part of a locale name in lower case: "zh" for "zh-Hant-TW", "zh_CN" or
// "zh_CN.UTF-8"; script, region and encoding are ignored.
QString languageCodeOf(const QString &localeName);

// True exactly when the locale's language is one the catalogue exists in.
bool isSupportedLanguage(const QString &localeName);

// The catalogue for a locale, chosen by its language code alone. Throws lk::Error for a
// language the catalogue does not exist in.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName);

} // namespace lk
