#pragma once
// The message catalogue in English: every text of every screen.
#include "l10n/app_localizations.h"

namespace lk {

class AppLocalizationsEn final : public AppLocalizations {
    Q_OBJECT
public:
    using AppLocalizations::AppLocalizations;

    QString localeName() const override;

    // Shared
    QString appTitle() const override;

    // Receive prompt
    QString receiveSummary(int count, const QString &size) const override;
    QString receiveDecline() const override;
    QString receiveAccept() const override;
    QString notificationOpenFolder() const override;

    // Home page
    QString homeTransfersTooltip() const override;
    QString homeSettingsTooltip() const override;
    QString identityLoadFailed(const QString &error) const override;
    QString discoveryError(const QString &error) const override;
    QString selfBannerVisible() const override;
    QString selfBannerStarting() const override;
    QString emptyStateTitle() const override;
    QString emptyStateHint() const override;
    QString deviceRowSeparator() const override;
    QString permissionTitle() const override;
    QString permissionExplanation() const override;
    QString permissionOpenSettings() const override;
    QString permissionRetry() const override;

    // Send page
    QString sendNoFiles() const override;
    QString sendAddFiles() const override;
    QString removeFile() const override;
    QString navigateBack() const override;
    QString sendButton(const QString &size) const override;
    QString sendSending() const override;
    QString sendSuccess() const override;
    QString sendRejected() const override;
    QString sendFailedRefused() const override;
    QString sendFailedTimedOut() const override;
    QString sendFailedUnreachable() const override;
    QString sendFailedReset() const override;
    QString sendFailedHostNotFound() const override;

    // File picker
    QString pickerTitle() const override;
    QString pickerParentFolder() const override;
    QString pickerHomeFolder() const override;
    QString pickerEmptyFolder() const override;
    QString pickerAdd(int count) const override;
    QString pickerUnavailable() const override;

    // Transfers page
    QString transfersTitle() const override;
    QString transfersEmpty() const override;
    QString transferSummaryMulti(int count, const QString &size) const override;
    QString statusPending() const override;
    QString statusAwaitingApproval() const override;
    QString statusInProgress() const override;
    QString statusCompleted() const override;
    QString statusFailed() const override;
    QString statusCancelled() const override;
    QString statusRejected() const override;

    // Settings page
    QString settingsTitle() const override;
    QString sectionIdentity() const override;
    QString sectionPreferences() const override;
    QString sectionNetwork() const override;
    QString sectionAbout() const override;
    QString settingsDisplayName() const override;
    QString settingsDeviceId() const override;
    QString settingsLanguage() const override;
    QString settingsLanAddress() const override;
    QString settingsDetecting() const override;
    QString settingsListeningPort() const override;
    QString settingsVersion() const override;
    QString settingsValueMissing() const override;
    QString settingsCheckForUpdates() const override;
    QString settingsNeverChecked() const override;
    QString lastChecked(const QString &relative) const override;
    QString settingsAutoCheckTitle() const override;
    QString settingsAutoCheckSubtitle() const override;
    QString relativeJustNow() const override;
    QString relativeMinutes(int minutes) const override;
    QString relativeHours(int hours) const override;
    QString relativeDays(int days) const override;
    QString languageFollowSystem() const override;
    QString languageEnglish() const override;
    QString languageChinese() const override;
    QString dialogCancel() const override;
    QString dialogSave() const override;
    QString updateCheckFailed(const QString &error) const override;

    // Update banner and dialog
    QString updateBannerTitle(const QString &version) const override;
    QString updateBannerSubtitle() const override;
    QString updateBannerDismiss() const override;
    QString updateDialogTitle(const QString &version) const override;
    QString updateBody(const QString &current, const QString &latest) const override;
    QString updateWhatsNew() const override;
    QString updateNoDownload() const override;
    QString updateSkip() const override;
    QString updateLater() const override;
    QString updateDownload() const override;
    QString upToDateTitle() const override;
    QString upToDateBody(const QString &current, const QString &latest) const override;
    QString upToDateOk() const override;
    QString couldNotOpen(const QString &address) const override;

    // Sending progress, outgoing records, history
    QString sendCancel() const override;
    QString sendCancelled() const override;
    QString progressBytes(const QString &done, const QString &total, int percent) const override;
    QString progressRate(const QString &rate, const QString &left) const override;
    QString transferOpen() const override;
    QString transferShowInFolder() const override;
    QString transfersClearFinished() const override;
    QString transferMissing() const override;
    // Running in the background, start at login
    QString sectionDesktop() const override;
    QString settingsKeepRunningTitle() const override;
    QString settingsKeepRunningSubtitle() const override;
    QString settingsKeepRunningNoTray() const override;
    QString settingsStartAtLoginTitle() const override;
    QString settingsStartAtLoginSubtitle() const override;
    QString settingsStartAtLoginFailed() const override;
    QString trayShow() const override;
    QString trayQuit() const override;
    // Reaching peers by address, network choice
    QString sendToAddress() const override;
    QString sendToAddressHint() const override;
    QString sendToAddressField() const override;
    QString sendToAddressConnect() const override;
    QString sendToAddressConnecting() const override;
    QString reachInvalidAddress() const override;
    QString reachNotFound() const override;
    QString reachTimedOut() const override;
    QString reachRefused() const override;
    QString reachNotOurs() const override;
    QString rememberedAdded() const override;
    QString rememberedUnreachable() const override;
    QString rememberedForget() const override;
    QString nobodyFoundTitle() const override;
    QString nobodyFoundCauses() const override;
    QString networkAddresses() const override;
    QString networkNoAddress() const override;
    QString networkInterfaces() const override;
    QString networkInterfacesAll() const override;
    QString networkVisible() const override;
    QString networkVisibleSubtitle() const override;
    QString multicastBlocked(const QString &interfaceName) const override;
    // Save folder
    QString settingsSaveFolderTitle() const override;
    QString settingsSaveFolderReset() const override;
    QString settingsSaveFolderMissing() const override;
    QString settingsSaveFolderNotAFolder() const override;
    QString settingsSaveFolderNotWritable() const override;
    QString settingsSaveFolderStoreFailed() const override;
    QString pickerFolderTitle() const override;
    QString pickerUseFolder() const override;

private:
    QString _receiveDialogTitle(const QString &name) const override;
    QString _receiveWithdrawn(const QString &name) const override;
    QString _notificationReceivedTitle(const QString &name) const override;
    QString _deviceSubtitle(const QString &address, const QString &detail) const override;
    QString _sendTo(const QString &name) const override;
    QString _removeNamedFile(const QString &name) const override;
    QString _transferSubtitle(const QString &peerName, const QString &label) const override;
    QString _genericError(const QString &error) const override;
    // Sending progress, outgoing records, history
    QString _sendWaiting(const QString &name) const override;
    QString _progressFile(const QString &name, const QString &done, const QString &size) const override;
    QString _transferSubtitleTo(const QString &peerName, const QString &label) const override;
    QString _today(const QString &time) const override;
    QString _date(const QDate &date) const override;
};

} // namespace lk
