#include "l10n/app_localizations_en.h"
#include <QLocale>

namespace lk {

QString AppLocalizationsEn::localeName() const { return QStringLiteral("en"); }

// Shared

QString AppLocalizationsEn::appTitle() const { return QStringLiteral("Larkspire Duzi"); }

// Receive prompt

QString AppLocalizationsEn::_receiveDialogTitle(const QString &name) const
{
    return name + QStringLiteral(" wants to send you files");
}
QString AppLocalizationsEn::receiveSummary(int count, const QString &size) const
{
    // One form for exactly one file, the other for every other count, 0 included.
    if (count == 1)
        return QStringLiteral("1 file · ") + size;
    return QString::number(count) + QStringLiteral(" files · ") + size;
}
QString AppLocalizationsEn::receiveDecline() const { return QStringLiteral("Decline"); }
QString AppLocalizationsEn::receiveAccept() const { return QStringLiteral("Accept"); }
QString AppLocalizationsEn::notificationOpenFolder() const { return QStringLiteral("Open folder"); }
QString AppLocalizationsEn::_notificationReceivedTitle(const QString &name) const
{
    return QStringLiteral("Files received from ") + name;
}
QString AppLocalizationsEn::_receiveWithdrawn(const QString &name) const
{
    return name + QStringLiteral(" withdrew the offer");
}

// Home page

QString AppLocalizationsEn::homeTransfersTooltip() const { return QStringLiteral("Transfers"); }
QString AppLocalizationsEn::homeSettingsTooltip() const { return QStringLiteral("Settings"); }
QString AppLocalizationsEn::identityLoadFailed(const QString &error) const
{
    return QStringLiteral("Identity load failed: ") + error;
}
QString AppLocalizationsEn::discoveryError(const QString &error) const
{
    return QStringLiteral("Discovery error: ") + error;
}
QString AppLocalizationsEn::selfBannerVisible() const { return QStringLiteral("Visible on this network"); }
QString AppLocalizationsEn::selfBannerStarting() const { return QStringLiteral("Starting…"); }
QString AppLocalizationsEn::emptyStateTitle() const { return QStringLiteral("Looking for nearby devices…"); }
QString AppLocalizationsEn::emptyStateHint() const
{
    return QStringLiteral("Make sure other devices are on the same Wi-Fi network and have Larkspire Duzi open.");
}
QString AppLocalizationsEn::deviceRowSeparator() const { return QStringLiteral(" · "); }
QString AppLocalizationsEn::_deviceSubtitle(const QString &address, const QString &detail) const
{
    return address + deviceRowSeparator() + detail;
}
QString AppLocalizationsEn::permissionTitle() const
{
    return QStringLiteral("Nearby devices permission needed");
}
QString AppLocalizationsEn::permissionExplanation() const
{
    return QStringLiteral("Larkspire Duzi needs the Nearby devices permission to find other phones and PCs on your Wi-Fi.");
}
QString AppLocalizationsEn::permissionOpenSettings() const { return QStringLiteral("Open settings"); }
QString AppLocalizationsEn::permissionRetry() const { return QStringLiteral("Retry"); }

// Send page

QString AppLocalizationsEn::_sendTo(const QString &name) const { return QStringLiteral("Send to ") + name; }
QString AppLocalizationsEn::sendNoFiles() const { return QStringLiteral("No files selected"); }
QString AppLocalizationsEn::sendAddFiles() const { return QStringLiteral("Add files"); }
QString AppLocalizationsEn::removeFile() const { return QStringLiteral("Remove"); }
QString AppLocalizationsEn::_removeNamedFile(const QString &name) const { return QStringLiteral("Remove ") + name; }
QString AppLocalizationsEn::navigateBack() const { return QStringLiteral("Back"); }
QString AppLocalizationsEn::sendButton(const QString &size) const
{
    return QStringLiteral("Send (") + size + QStringLiteral(")");
}
QString AppLocalizationsEn::sendSending() const { return QStringLiteral("Sending…"); }
QString AppLocalizationsEn::sendSuccess() const { return QStringLiteral("Sent successfully"); }
QString AppLocalizationsEn::sendRejected() const { return QStringLiteral("Recipient rejected the transfer"); }
QString AppLocalizationsEn::sendFailedRefused() const { return QStringLiteral("The other device refused the connection"); }
QString AppLocalizationsEn::sendFailedTimedOut() const { return QStringLiteral("The other device did not answer in time"); }
QString AppLocalizationsEn::sendFailedUnreachable() const { return QStringLiteral("The other device cannot be reached on this network"); }
QString AppLocalizationsEn::sendFailedReset() const { return QStringLiteral("The connection to the other device was broken off"); }
QString AppLocalizationsEn::sendFailedHostNotFound() const { return QStringLiteral("The other device's address could not be found"); }
QString AppLocalizationsEn::_genericError(const QString &error) const
{
    return QStringLiteral("Error: ") + error;
}
QString AppLocalizationsEn::pickerTitle() const { return QStringLiteral("Choose files"); }
QString AppLocalizationsEn::pickerParentFolder() const { return QStringLiteral("Parent folder"); }
QString AppLocalizationsEn::pickerHomeFolder() const { return QStringLiteral("Home folder"); }
QString AppLocalizationsEn::pickerEmptyFolder() const { return QStringLiteral("This folder is empty"); }
QString AppLocalizationsEn::pickerAdd(int count) const
{
    if (count <= 0)
        return QStringLiteral("Add");
    return QStringLiteral("Add (") + QString::number(count) + QLatin1Char(')');
}
QString AppLocalizationsEn::pickerUnavailable() const
{
    return QStringLiteral("The file picker could not be opened. Drop files onto this page instead.");
}

// Transfers page

QString AppLocalizationsEn::transfersTitle() const { return QStringLiteral("Transfers"); }
QString AppLocalizationsEn::transfersEmpty() const { return QStringLiteral("No transfers yet"); }
QString AppLocalizationsEn::transferSummaryMulti(int count, const QString &size) const
{
    return QString::number(count) + QStringLiteral(" files · ") + size;
}
QString AppLocalizationsEn::_transferSubtitle(const QString &peerName, const QString &label) const
{
    return QStringLiteral("From ") + peerName + QStringLiteral(" · ") + label;
}
QString AppLocalizationsEn::statusPending() const { return QStringLiteral("Pending"); }
QString AppLocalizationsEn::statusAwaitingApproval() const { return QStringLiteral("Waiting for approval"); }
QString AppLocalizationsEn::statusInProgress() const { return QStringLiteral("In progress"); }
QString AppLocalizationsEn::statusCompleted() const { return QStringLiteral("Done"); }
QString AppLocalizationsEn::statusFailed() const { return QStringLiteral("Failed"); }
QString AppLocalizationsEn::statusCancelled() const { return QStringLiteral("Cancelled"); }
QString AppLocalizationsEn::statusRejected() const { return QStringLiteral("Rejected"); }

// Settings page

QString AppLocalizationsEn::settingsTitle() const { return QStringLiteral("Settings"); }
QString AppLocalizationsEn::sectionIdentity() const { return QStringLiteral("Identity"); }
QString AppLocalizationsEn::sectionPreferences() const { return QStringLiteral("Preferences"); }
QString AppLocalizationsEn::sectionNetwork() const { return QStringLiteral("Network"); }
QString AppLocalizationsEn::sectionAbout() const { return QStringLiteral("About"); }
QString AppLocalizationsEn::settingsDisplayName() const { return QStringLiteral("Display name"); }
QString AppLocalizationsEn::settingsDeviceId() const { return QStringLiteral("Device id"); }
QString AppLocalizationsEn::settingsLanguage() const { return QStringLiteral("Language"); }
QString AppLocalizationsEn::settingsLanAddress() const { return QStringLiteral("LAN address"); }
QString AppLocalizationsEn::settingsDetecting() const { return QStringLiteral("Detecting…"); }
QString AppLocalizationsEn::settingsListeningPort() const { return QStringLiteral("Listening port"); }
QString AppLocalizationsEn::settingsVersion() const { return QStringLiteral("Version"); }
QString AppLocalizationsEn::settingsValueMissing() const { return QStringLiteral("—"); }
QString AppLocalizationsEn::settingsCheckForUpdates() const { return QStringLiteral("Check for updates"); }
QString AppLocalizationsEn::settingsNeverChecked() const { return QStringLiteral("Never checked"); }
QString AppLocalizationsEn::lastChecked(const QString &relative) const
{
    return QStringLiteral("Last checked ") + relative;
}
QString AppLocalizationsEn::settingsAutoCheckTitle() const
{
    return QStringLiteral("Check for updates automatically");
}
QString AppLocalizationsEn::settingsAutoCheckSubtitle() const
{
    return QStringLiteral("Run a quiet check in the background every few hours.");
}
QString AppLocalizationsEn::relativeJustNow() const { return QStringLiteral("just now"); }
QString AppLocalizationsEn::relativeMinutes(int minutes) const
{
    return QString::number(minutes) + QStringLiteral(" min ago");
}
QString AppLocalizationsEn::relativeHours(int hours) const
{
    return QString::number(hours) + QStringLiteral(" h ago");
}
QString AppLocalizationsEn::relativeDays(int days) const
{
    return QString::number(days) + QStringLiteral(" d ago");
}
QString AppLocalizationsEn::languageFollowSystem() const { return QStringLiteral("Follow system"); }
QString AppLocalizationsEn::languageEnglish() const { return QStringLiteral("English"); }
QString AppLocalizationsEn::languageChinese() const { return QStringLiteral("简体中文"); }
QString AppLocalizationsEn::dialogCancel() const { return QStringLiteral("Cancel"); }
QString AppLocalizationsEn::dialogSave() const { return QStringLiteral("Save"); }
QString AppLocalizationsEn::updateCheckFailed(const QString &error) const
{
    return QStringLiteral("Update check failed: ") + error;
}

// Update banner and dialog

QString AppLocalizationsEn::updateBannerTitle(const QString &version) const
{
    return QStringLiteral("Version ") + version + QStringLiteral(" is available");
}
QString AppLocalizationsEn::updateBannerSubtitle() const { return QStringLiteral("Tap to see what's new."); }
QString AppLocalizationsEn::updateBannerDismiss() const { return QStringLiteral("Dismiss"); }
QString AppLocalizationsEn::updateDialogTitle(const QString &version) const
{
    return QStringLiteral("Update available · ") + version;
}
QString AppLocalizationsEn::updateBody(const QString &current, const QString &latest) const
{
    return QStringLiteral("You're on ") + current + QStringLiteral(". Latest is ") + latest + QStringLiteral(".");
}
QString AppLocalizationsEn::updateWhatsNew() const { return QStringLiteral("What's new"); }
QString AppLocalizationsEn::updateNoDownload() const
{
    return QStringLiteral("No download is published for this platform yet.");
}
QString AppLocalizationsEn::updateSkip() const { return QStringLiteral("Skip this version"); }
QString AppLocalizationsEn::updateLater() const { return QStringLiteral("Later"); }
QString AppLocalizationsEn::updateDownload() const { return QStringLiteral("Download"); }
QString AppLocalizationsEn::upToDateTitle() const { return QStringLiteral("You're up to date"); }
QString AppLocalizationsEn::upToDateBody(const QString &current, const QString &latest) const
{
    return QStringLiteral("Running ") + current + QStringLiteral(".\nLatest released: ") + latest + QStringLiteral(".");
}
QString AppLocalizationsEn::upToDateOk() const { return QStringLiteral("OK"); }
QString AppLocalizationsEn::couldNotOpen(const QString &address) const
{
    return QStringLiteral("Could not open ") + address;
}

// Sending progress, outgoing records, history
QString AppLocalizationsEn::sendCancel() const { return QStringLiteral("Cancel"); }
QString AppLocalizationsEn::sendCancelled() const { return QStringLiteral("Cancelled"); }
QString AppLocalizationsEn::progressBytes(const QString &done, const QString &total, int percent) const
{
    return done + QStringLiteral(" of ") + total + QStringLiteral(" · ") + QString::number(percent) + QStringLiteral("%");
}
QString AppLocalizationsEn::progressRate(const QString &rate, const QString &left) const
{
    return rate + QStringLiteral(" · ") + left + QStringLiteral(" left");
}
QString AppLocalizationsEn::transferOpen() const { return QStringLiteral("Open"); }
QString AppLocalizationsEn::transferShowInFolder() const { return QStringLiteral("Show in folder"); }
QString AppLocalizationsEn::transfersClearFinished() const { return QStringLiteral("Clear finished"); }
QString AppLocalizationsEn::transferMissing() const { return QStringLiteral("Moved or deleted"); }
QString AppLocalizationsEn::_sendWaiting(const QString &name) const
{
    return QStringLiteral("Waiting for ") + name + QStringLiteral(" to accept…");
}
QString AppLocalizationsEn::_progressFile(const QString &name, const QString &done, const QString &size) const
{
    return name + QStringLiteral(" · ") + done + QStringLiteral(" of ") + size;
}
QString AppLocalizationsEn::_transferSubtitleTo(const QString &peerName, const QString &label) const
{
    return QStringLiteral("To ") + peerName + QStringLiteral(" · ") + label;
}
QString AppLocalizationsEn::_today(const QString &time) const { return QStringLiteral("Today ") + time; }
QString AppLocalizationsEn::_date(const QDate &date) const
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMM d, yyyy"));
}
// Running in the background, start at login
QString AppLocalizationsEn::sectionDesktop() const { return QStringLiteral("Desktop"); }
QString AppLocalizationsEn::settingsKeepRunningTitle() const { return QStringLiteral("Keep running in the background"); }
QString AppLocalizationsEn::settingsKeepRunningSubtitle() const { return QStringLiteral("Closing the window keeps receiving files, with an icon in the system tray."); }
QString AppLocalizationsEn::settingsKeepRunningNoTray() const { return QStringLiteral("This desktop has no system tray, so closing the window quits."); }
QString AppLocalizationsEn::settingsStartAtLoginTitle() const { return QStringLiteral("Start at login"); }
QString AppLocalizationsEn::settingsStartAtLoginSubtitle() const { return QStringLiteral("Opens when you sign in to this computer."); }
QString AppLocalizationsEn::settingsStartAtLoginFailed() const { return QStringLiteral("Could not change the autostart entry."); }
QString AppLocalizationsEn::trayShow() const { return QStringLiteral("Show"); }
QString AppLocalizationsEn::trayQuit() const { return QStringLiteral("Quit"); }
// Reaching peers by address, network choice
QString AppLocalizationsEn::sendToAddress() const { return QStringLiteral("Send to address…"); }
QString AppLocalizationsEn::sendToAddressHint() const { return QStringLiteral("An IPv4 address or a host name such as laptop.local, with :port if it is not 53317."); }
QString AppLocalizationsEn::sendToAddressField() const { return QStringLiteral("Address"); }
QString AppLocalizationsEn::sendToAddressConnect() const { return QStringLiteral("Connect"); }
QString AppLocalizationsEn::sendToAddressConnecting() const { return QStringLiteral("Connecting…"); }
QString AppLocalizationsEn::reachInvalidAddress() const { return QStringLiteral("Not a valid address. Type an IPv4 address such as 192.168.1.20 or a host name, optionally followed by :port."); }
QString AppLocalizationsEn::reachNotFound() const { return QStringLiteral("No device by that name answered on this network."); }
QString AppLocalizationsEn::reachTimedOut() const { return QStringLiteral("No answer. The device may be off, on another network, or behind a firewall."); }
QString AppLocalizationsEn::reachRefused() const { return QStringLiteral("Connection refused: nothing is listening on that port, or a firewall blocks it."); }
QString AppLocalizationsEn::reachNotOurs() const { return QStringLiteral("Something answers there, but it is not a Larkspire Duzi device."); }
QString AppLocalizationsEn::rememberedAdded() const { return QStringLiteral("added by address"); }
QString AppLocalizationsEn::rememberedUnreachable() const { return QStringLiteral("unreachable"); }
QString AppLocalizationsEn::rememberedForget() const { return QStringLiteral("Forget this device"); }
QString AppLocalizationsEn::nobodyFoundTitle() const { return QStringLiteral("Nobody found"); }
QString AppLocalizationsEn::nobodyFoundCauses() const { return QStringLiteral("This network may block multicast, a firewall may block Larkspire Duzi (open TCP 53317 and UDP 5353), or a VPN or another network card may be in the way."); }
QString AppLocalizationsEn::networkAddresses() const { return QStringLiteral("IP addresses"); }
QString AppLocalizationsEn::networkNoAddress() const { return QStringLiteral("No IPv4 address"); }
QString AppLocalizationsEn::networkInterfaces() const { return QStringLiteral("Interfaces for discovery"); }
QString AppLocalizationsEn::networkInterfacesAll() const { return QStringLiteral("All"); }
QString AppLocalizationsEn::networkVisible() const { return QStringLiteral("Visible to others"); }
QString AppLocalizationsEn::networkVisibleSubtitle() const { return QStringLiteral("Announce this device on the network"); }
QString AppLocalizationsEn::multicastBlocked(const QString &interfaceName) const
{
    return QStringLiteral("No multicast from other devices on ") + interfaceName + QStringLiteral(": it seems to be blocked there.");
}
// Save folder
QString AppLocalizationsEn::settingsSaveFolderTitle() const { return QStringLiteral("Save received files to"); }
QString AppLocalizationsEn::settingsSaveFolderReset() const { return QStringLiteral("Use the default folder"); }
QString AppLocalizationsEn::settingsSaveFolderMissing() const { return QStringLiteral("This folder does not exist. Received files cannot be saved until it is back or another folder is chosen."); }
QString AppLocalizationsEn::settingsSaveFolderNotAFolder() const { return QStringLiteral("This is not a folder. Received files cannot be saved until another folder is chosen."); }
QString AppLocalizationsEn::settingsSaveFolderNotWritable() const { return QStringLiteral("This folder cannot be written to. Received files cannot be saved until that is fixed or another folder is chosen."); }
QString AppLocalizationsEn::settingsSaveFolderStoreFailed() const { return QStringLiteral("Could not store the chosen folder."); }
QString AppLocalizationsEn::pickerFolderTitle() const { return QStringLiteral("Choose a folder for received files"); }
QString AppLocalizationsEn::pickerUseFolder() const { return QStringLiteral("Use this folder"); }

} // namespace lk
