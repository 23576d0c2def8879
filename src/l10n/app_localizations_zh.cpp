#include "l10n/app_localizations_zh.h"

namespace lk {

QString AppLocalizationsZh::localeName() const { return QStringLiteral("zh"); }

// Shared

QString AppLocalizationsZh::appTitle() const { return QStringLiteral("Larkspire Duzi"); }

// Receive prompt

QString AppLocalizationsZh::_receiveDialogTitle(const QString &name) const
{
    return name + QStringLiteral(" 想给你发送文件");
}
QString AppLocalizationsZh::receiveSummary(int count, const QString &size) const
{
    return QString::number(count) + QStringLiteral(" 个文件 · ") + size;
}
QString AppLocalizationsZh::receiveDecline() const { return QStringLiteral("拒绝"); }
QString AppLocalizationsZh::receiveAccept() const { return QStringLiteral("接受"); }
QString AppLocalizationsZh::notificationOpenFolder() const { return QStringLiteral("打开文件夹"); }
QString AppLocalizationsZh::_notificationReceivedTitle(const QString &name) const
{
    return QStringLiteral("已收到来自 ") + name + QStringLiteral(" 的文件");
}
QString AppLocalizationsZh::_receiveWithdrawn(const QString &name) const
{
    return name + QStringLiteral("撤回了发送请求");
}

// Home page

QString AppLocalizationsZh::homeTransfersTooltip() const { return QStringLiteral("传输记录"); }
QString AppLocalizationsZh::homeSettingsTooltip() const { return QStringLiteral("设置"); }
QString AppLocalizationsZh::identityLoadFailed(const QString &error) const
{
    return QStringLiteral("身份信息加载失败：") + error;
}
QString AppLocalizationsZh::discoveryError(const QString &error) const
{
    return QStringLiteral("发现服务出错：") + error;
}
QString AppLocalizationsZh::selfBannerVisible() const { return QStringLiteral("已在当前网络中可见"); }
QString AppLocalizationsZh::selfBannerStarting() const { return QStringLiteral("启动中…"); }
QString AppLocalizationsZh::emptyStateTitle() const { return QStringLiteral("正在搜索附近设备…"); }
QString AppLocalizationsZh::emptyStateHint() const
{
    return QStringLiteral("请确认对方设备连接同一 Wi-Fi 网络，并已打开 Larkspire Duzi。");
}
QString AppLocalizationsZh::deviceRowSeparator() const { return QStringLiteral(" · "); }
QString AppLocalizationsZh::_deviceSubtitle(const QString &address, const QString &detail) const
{
    return address + deviceRowSeparator() + detail;
}
QString AppLocalizationsZh::permissionTitle() const { return QStringLiteral("需要附近设备权限"); }
QString AppLocalizationsZh::permissionExplanation() const
{
    return QStringLiteral("Larkspire Duzi 需要附近设备权限才能在 Wi-Fi 中发现其他手机和电脑。");
}
QString AppLocalizationsZh::permissionOpenSettings() const { return QStringLiteral("打开设置"); }
QString AppLocalizationsZh::permissionRetry() const { return QStringLiteral("重试"); }

// Send page

QString AppLocalizationsZh::_sendTo(const QString &name) const { return QStringLiteral("发送到 ") + name; }
QString AppLocalizationsZh::sendNoFiles() const { return QStringLiteral("尚未选择文件"); }
QString AppLocalizationsZh::sendAddFiles() const { return QStringLiteral("添加文件"); }
QString AppLocalizationsZh::removeFile() const { return QStringLiteral("移除"); }
QString AppLocalizationsZh::_removeNamedFile(const QString &name) const { return QStringLiteral("移除 ") + name; }
QString AppLocalizationsZh::navigateBack() const { return QStringLiteral("返回"); }
QString AppLocalizationsZh::sendButton(const QString &size) const
{
    return QStringLiteral("发送（") + size + QStringLiteral("）");
}
QString AppLocalizationsZh::sendSending() const { return QStringLiteral("正在发送…"); }
QString AppLocalizationsZh::sendSuccess() const { return QStringLiteral("发送成功"); }
QString AppLocalizationsZh::sendRejected() const { return QStringLiteral("对方拒绝了本次传输"); }
QString AppLocalizationsZh::sendFailedRefused() const { return QStringLiteral("对方设备拒绝了连接"); }
QString AppLocalizationsZh::sendFailedTimedOut() const { return QStringLiteral("对方设备没有及时响应"); }
QString AppLocalizationsZh::sendFailedUnreachable() const { return QStringLiteral("无法通过当前网络连接到对方设备"); }
QString AppLocalizationsZh::sendFailedReset() const { return QStringLiteral("与对方设备的连接中断了"); }
QString AppLocalizationsZh::sendFailedHostNotFound() const { return QStringLiteral("找不到对方设备的地址"); }
QString AppLocalizationsZh::_genericError(const QString &error) const
{
    return QStringLiteral("出错了：") + error;
}
QString AppLocalizationsZh::pickerTitle() const { return QStringLiteral("选择文件"); }
QString AppLocalizationsZh::pickerParentFolder() const { return QStringLiteral("上一级文件夹"); }
QString AppLocalizationsZh::pickerHomeFolder() const { return QStringLiteral("主文件夹"); }
QString AppLocalizationsZh::pickerEmptyFolder() const { return QStringLiteral("此文件夹为空"); }
QString AppLocalizationsZh::pickerAdd(int count) const
{
    if (count <= 0)
        return QStringLiteral("添加");
    return QStringLiteral("添加（") + QString::number(count) + QStringLiteral("）");
}
QString AppLocalizationsZh::pickerUnavailable() const
{
    return QStringLiteral("无法打开文件选择器。请将文件拖放到此页面。");
}

// Transfers page

QString AppLocalizationsZh::transfersTitle() const { return QStringLiteral("传输记录"); }
QString AppLocalizationsZh::transfersEmpty() const { return QStringLiteral("暂无传输记录"); }
QString AppLocalizationsZh::transferSummaryMulti(int count, const QString &size) const
{
    return QString::number(count) + QStringLiteral(" 个文件 · ") + size;
}
QString AppLocalizationsZh::_transferSubtitle(const QString &peerName, const QString &label) const
{
    return QStringLiteral("来自 ") + peerName + QStringLiteral(" · ") + label;
}
QString AppLocalizationsZh::statusPending() const { return QStringLiteral("等待中"); }
QString AppLocalizationsZh::statusAwaitingApproval() const { return QStringLiteral("等待对方确认"); }
QString AppLocalizationsZh::statusInProgress() const { return QStringLiteral("传输中"); }
QString AppLocalizationsZh::statusCompleted() const { return QStringLiteral("已完成"); }
QString AppLocalizationsZh::statusFailed() const { return QStringLiteral("失败"); }
QString AppLocalizationsZh::statusCancelled() const { return QStringLiteral("已取消"); }
QString AppLocalizationsZh::statusRejected() const { return QStringLiteral("被拒绝"); }

// Settings page

QString AppLocalizationsZh::settingsTitle() const { return QStringLiteral("设置"); }
QString AppLocalizationsZh::sectionIdentity() const { return QStringLiteral("身份信息"); }
QString AppLocalizationsZh::sectionPreferences() const { return QStringLiteral("偏好"); }
QString AppLocalizationsZh::sectionNetwork() const { return QStringLiteral("网络"); }
QString AppLocalizationsZh::sectionAbout() const { return QStringLiteral("关于"); }
QString AppLocalizationsZh::settingsDisplayName() const { return QStringLiteral("显示名称"); }
QString AppLocalizationsZh::settingsDeviceId() const { return QStringLiteral("设备 ID"); }
QString AppLocalizationsZh::settingsLanguage() const { return QStringLiteral("语言"); }
QString AppLocalizationsZh::settingsLanAddress() const { return QStringLiteral("局域网地址"); }
QString AppLocalizationsZh::settingsDetecting() const { return QStringLiteral("检测中…"); }
QString AppLocalizationsZh::settingsListeningPort() const { return QStringLiteral("监听端口"); }
QString AppLocalizationsZh::settingsVersion() const { return QStringLiteral("版本"); }
QString AppLocalizationsZh::settingsValueMissing() const { return QStringLiteral("—"); }
QString AppLocalizationsZh::settingsCheckForUpdates() const { return QStringLiteral("检查更新"); }
QString AppLocalizationsZh::settingsNeverChecked() const { return QStringLiteral("尚未检查"); }
QString AppLocalizationsZh::lastChecked(const QString &relative) const
{
    return QStringLiteral("上次检查：") + relative;
}
QString AppLocalizationsZh::settingsAutoCheckTitle() const { return QStringLiteral("自动检查更新"); }
QString AppLocalizationsZh::settingsAutoCheckSubtitle() const { return QStringLiteral("在后台每隔几小时静默检查一次。"); }
QString AppLocalizationsZh::relativeJustNow() const { return QStringLiteral("刚刚"); }
QString AppLocalizationsZh::relativeMinutes(int minutes) const
{
    return QString::number(minutes) + QStringLiteral(" 分钟前");
}
QString AppLocalizationsZh::relativeHours(int hours) const
{
    return QString::number(hours) + QStringLiteral(" 小时前");
}
QString AppLocalizationsZh::relativeDays(int days) const
{
    return QString::number(days) + QStringLiteral(" 天前");
}
QString AppLocalizationsZh::languageFollowSystem() const { return QStringLiteral("跟随系统"); }
QString AppLocalizationsZh::languageEnglish() const { return QStringLiteral("English"); }
QString AppLocalizationsZh::languageChinese() const { return QStringLiteral("简体中文"); }
QString AppLocalizationsZh::dialogCancel() const { return QStringLiteral("取消"); }
QString AppLocalizationsZh::dialogSave() const { return QStringLiteral("保存"); }
QString AppLocalizationsZh::updateCheckFailed(const QString &error) const
{
    return QStringLiteral("检查更新失败：") + error;
}

// Update banner and dialog

QString AppLocalizationsZh::updateBannerTitle(const QString &version) const
{
    return QStringLiteral("有新版本 ") + version;
}
QString AppLocalizationsZh::updateBannerSubtitle() const { return QStringLiteral("点击查看更新内容。"); }
QString AppLocalizationsZh::updateBannerDismiss() const { return QStringLiteral("忽略"); }
QString AppLocalizationsZh::updateDialogTitle(const QString &version) const
{
    return QStringLiteral("有新版本 · ") + version;
}
QString AppLocalizationsZh::updateBody(const QString &current, const QString &latest) const
{
    return QStringLiteral("当前版本 ") + current + QStringLiteral("，最新版本 ") + latest + QStringLiteral("。");
}
QString AppLocalizationsZh::updateWhatsNew() const { return QStringLiteral("更新内容"); }
QString AppLocalizationsZh::updateNoDownload() const { return QStringLiteral("当前平台暂无可用安装包。"); }
QString AppLocalizationsZh::updateSkip() const { return QStringLiteral("跳过此版本"); }
QString AppLocalizationsZh::updateLater() const { return QStringLiteral("稍后"); }
QString AppLocalizationsZh::updateDownload() const { return QStringLiteral("下载"); }
QString AppLocalizationsZh::upToDateTitle() const { return QStringLiteral("已是最新版本"); }
QString AppLocalizationsZh::upToDateBody(const QString &current, const QString &latest) const
{
    return QStringLiteral("当前版本 ") + current + QStringLiteral("。\n最新发布版本：") + latest + QStringLiteral("。");
}
QString AppLocalizationsZh::upToDateOk() const { return QStringLiteral("确定"); }
QString AppLocalizationsZh::couldNotOpen(const QString &address) const
{
    return QStringLiteral("无法打开 ") + address;
}

// Sending progress, outgoing records, history
QString AppLocalizationsZh::sendCancel() const { return QStringLiteral("取消"); }
QString AppLocalizationsZh::sendCancelled() const { return QStringLiteral("已取消"); }
QString AppLocalizationsZh::progressBytes(const QString &done, const QString &total, int percent) const
{
    return done + QStringLiteral(" / ") + total + QStringLiteral(" · ") + QString::number(percent) + QStringLiteral("%");
}
QString AppLocalizationsZh::progressRate(const QString &rate, const QString &left) const
{
    return rate + QStringLiteral(" · 剩余 ") + left;
}
QString AppLocalizationsZh::transferOpen() const { return QStringLiteral("打开"); }
QString AppLocalizationsZh::transferShowInFolder() const { return QStringLiteral("在文件夹中显示"); }
QString AppLocalizationsZh::transfersClearFinished() const { return QStringLiteral("清除已结束"); }
QString AppLocalizationsZh::transferMissing() const { return QStringLiteral("已移动或删除"); }
QString AppLocalizationsZh::_sendWaiting(const QString &name) const
{
    return QStringLiteral("正在等待 ") + name + QStringLiteral(" 接受…");
}
QString AppLocalizationsZh::_progressFile(const QString &name, const QString &done, const QString &size) const
{
    return name + QStringLiteral(" · ") + done + QStringLiteral(" / ") + size;
}
QString AppLocalizationsZh::_transferSubtitleTo(const QString &peerName, const QString &label) const
{
    return QStringLiteral("发送到 ") + peerName + QStringLiteral(" · ") + label;
}
QString AppLocalizationsZh::_today(const QString &time) const { return QStringLiteral("今天 ") + time; }
QString AppLocalizationsZh::_date(const QDate &date) const
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}
// Running in the background, start at login
QString AppLocalizationsZh::sectionDesktop() const { return QStringLiteral("桌面"); }
QString AppLocalizationsZh::settingsKeepRunningTitle() const { return QStringLiteral("在后台保持运行"); }
QString AppLocalizationsZh::settingsKeepRunningSubtitle() const { return QStringLiteral("关闭窗口后仍可接收文件，图标保留在系统托盘中。"); }
QString AppLocalizationsZh::settingsKeepRunningNoTray() const { return QStringLiteral("此桌面没有系统托盘，关闭窗口将退出应用。"); }
QString AppLocalizationsZh::settingsStartAtLoginTitle() const { return QStringLiteral("登录时启动"); }
QString AppLocalizationsZh::settingsStartAtLoginSubtitle() const { return QStringLiteral("登录此电脑时自动打开。"); }
QString AppLocalizationsZh::settingsStartAtLoginFailed() const { return QStringLiteral("无法更改自动启动设置。"); }
QString AppLocalizationsZh::trayShow() const { return QStringLiteral("显示"); }
QString AppLocalizationsZh::trayQuit() const { return QStringLiteral("退出"); }
// Reaching peers by address, network choice
QString AppLocalizationsZh::sendToAddress() const { return QStringLiteral("发送到地址…"); }
QString AppLocalizationsZh::sendToAddressHint() const { return QStringLiteral("IPv4 地址或主机名（如 laptop.local）；端口不是 53317 时请加上 :端口。"); }
QString AppLocalizationsZh::sendToAddressField() const { return QStringLiteral("地址"); }
QString AppLocalizationsZh::sendToAddressConnect() const { return QStringLiteral("连接"); }
QString AppLocalizationsZh::sendToAddressConnecting() const { return QStringLiteral("正在连接…"); }
QString AppLocalizationsZh::reachInvalidAddress() const { return QStringLiteral("地址无效。请输入 IPv4 地址（如 192.168.1.20）或主机名，可在后面加 :端口。"); }
QString AppLocalizationsZh::reachNotFound() const { return QStringLiteral("此网络中没有该名称的设备应答。"); }
QString AppLocalizationsZh::reachTimedOut() const { return QStringLiteral("没有应答。对方设备可能已关闭、位于其他网络，或被防火墙阻挡。"); }
QString AppLocalizationsZh::reachRefused() const { return QStringLiteral("连接被拒绝：该端口上没有程序在监听，或被防火墙阻挡。"); }
QString AppLocalizationsZh::reachNotOurs() const { return QStringLiteral("该地址有应答，但不是 Larkspire Duzi 设备。"); }
QString AppLocalizationsZh::rememberedAdded() const { return QStringLiteral("按地址添加"); }
QString AppLocalizationsZh::rememberedUnreachable() const { return QStringLiteral("无法连接"); }
QString AppLocalizationsZh::rememberedForget() const { return QStringLiteral("移除此设备"); }
QString AppLocalizationsZh::nobodyFoundTitle() const { return QStringLiteral("未发现任何设备"); }
QString AppLocalizationsZh::nobodyFoundCauses() const { return QStringLiteral("此网络可能阻止了组播，防火墙可能拦截了 Larkspire Duzi（请放行 TCP 53317 和 UDP 5353），或 VPN、其他网卡造成了干扰。"); }
QString AppLocalizationsZh::networkAddresses() const { return QStringLiteral("IP 地址"); }
QString AppLocalizationsZh::networkNoAddress() const { return QStringLiteral("没有 IPv4 地址"); }
QString AppLocalizationsZh::networkInterfaces() const { return QStringLiteral("用于发现的网络接口"); }
QString AppLocalizationsZh::networkInterfacesAll() const { return QStringLiteral("全部"); }
QString AppLocalizationsZh::networkVisible() const { return QStringLiteral("对他人可见"); }
QString AppLocalizationsZh::networkVisibleSubtitle() const { return QStringLiteral("在网络中宣告此设备"); }
QString AppLocalizationsZh::multicastBlocked(const QString &interfaceName) const
{
    return QStringLiteral("在 ") + interfaceName + QStringLiteral(" 上没有收到其他设备的组播：该网络似乎阻止了组播。");
}
// Save folder
QString AppLocalizationsZh::settingsSaveFolderTitle() const { return QStringLiteral("接收的文件保存到"); }
QString AppLocalizationsZh::settingsSaveFolderReset() const { return QStringLiteral("使用默认文件夹"); }
QString AppLocalizationsZh::settingsSaveFolderMissing() const { return QStringLiteral("此文件夹不存在。在它恢复或选择其他文件夹之前，无法保存接收的文件。"); }
QString AppLocalizationsZh::settingsSaveFolderNotAFolder() const { return QStringLiteral("这不是文件夹。在选择其他文件夹之前，无法保存接收的文件。"); }
QString AppLocalizationsZh::settingsSaveFolderNotWritable() const { return QStringLiteral("无法写入此文件夹。在问题解决或选择其他文件夹之前，无法保存接收的文件。"); }
QString AppLocalizationsZh::settingsSaveFolderStoreFailed() const { return QStringLiteral("无法保存所选文件夹。"); }
QString AppLocalizationsZh::pickerFolderTitle() const { return QStringLiteral("选择接收文件的保存位置"); }
QString AppLocalizationsZh::pickerUseFolder() const { return QStringLiteral("使用此文件夹"); }

} // namespace lk
