#include "ui/settings_controller.h"
#include "core/build_info.h"
#include "core/detached.h"
#include "core/logging.h"
#include <QQmlEngine>
#include "core/errors.h"
#include "discovery/lan_address.h"
#include "update/update_checker.h"

namespace lk {

namespace {

// The sources an engine was given, kept as its child so they go with it.
class SourcesHolder : public QObject {
public:
    explicit SourcesHolder(QObject *engine) : QObject(engine) { setObjectName(kName); }
    static inline const QString kName = QStringLiteral("lkSettingsSources");
    SettingsController::Sources sources;
};

QString formatRelativeTo(const AppLocalizations &l, const QDateTime &time, const QDateTime &now)
{
    const qint64 ms = time.msecsTo(now);
    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    // Whole units, truncated; a time in the future reads as "just now" too.
    if (ms < minute)
        return l.relativeJustNow();
    if (ms < hour)
        return l.relativeMinutes(int(ms / minute));
    if (ms < day)
        return l.relativeHours(int(ms / hour));
    return l.relativeDays(int(ms / day));
}

QString labelOfLocale(const AppLocalizations &l, const std::optional<QString> &locale)
{
    if (!locale)
        return l.languageFollowSystem();
    if (languageCodeOf(*locale) == QLatin1String("zh"))
        return l.languageChinese();
    return l.languageEnglish();
}

} // namespace

SettingsController::Sources SettingsController::systemSources()
{
    Sources sources;
    sources.lanAddress = [] { return firstNonLoopbackIPv4(); };
    sources.packageInfo = []() -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
        co_return std::pair{appVersion(), appBuildNumber()};
    };
    return sources;
}

void SettingsController::setSources(QQmlEngine &engine, Sources sources)
{
    auto *holder = engine.findChild<SourcesHolder *>(SourcesHolder::kName, Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new SourcesHolder(&engine);
    holder->sources = std::move(sources);
}

SettingsController::Sources SettingsController::_sources() const
{
    if (const QQmlEngine *engine = qmlEngine(this))
        if (auto *holder = engine->findChild<SourcesHolder *>(SourcesHolder::kName, Qt::FindDirectChildrenOnly))
            return holder->sources;
    return systemSources();
}

SettingsController::SettingsController(QObject *parent) : QObject(parent) {}

SettingsController::~SettingsController() = default;

void SettingsController::setState(AppState *state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged();
}

QString SettingsController::version() const
{
    if (!_packageInfo)
        return QString();
    return _packageInfo->first + QLatin1Char('+') + _packageInfo->second;
}

void SettingsController::componentComplete()
{
    start();
}

void SettingsController::start()
{
    if (_started || !_open)
        return;
    _started = true;
    // All three at once; none waits for another, and they may land in any order.
    _loadLanAddress();
    _loadPackageInfo();
    _loadLastChecked();
    refreshSaveFolder();
}

void SettingsController::refreshSaveFolder()
{
    if (!_state)
        return;
    const QString chosen = _state->chosenSaveFolder();
    const QString folder = chosen.isEmpty() ? _state->defaultSaveFolder() : chosen;
    // The default folder is made when a file arrives; only a chosen one can stand in the way.
    const int problem = chosen.isEmpty() ? 0 : int(ReceiveServer::folderProblem(chosen));
    if (folder == _saveFolder && !chosen.isEmpty() == _saveFolderChosen && problem == _saveFolderProblem)
        return;
    _saveFolder = folder;
    _saveFolderChosen = !chosen.isEmpty();
    _saveFolderProblem = problem;
    Q_EMIT saveFolderChanged();
}

void SettingsController::chooseSaveFolder(const QUrl &folder)
{
    if (!_state || !_open)
        return;
    if (!folder.isEmpty() && !folder.isLocalFile())
        return;
    try {
        _state->setSaveFolder(folder.isEmpty() ? QString() : folder.toLocalFile());
    } catch (const std::exception &) {
        Q_EMIT messageRequested(_state->localization()->current()->settingsSaveFolderStoreFailed());
    }
    refreshSaveFolder();
}

void SettingsController::close()
{
    if (!_open)
        return;
    _open = false;
    Q_EMIT openChanged();
}

QCoro::Task<void> SettingsController::_loadLanAddress()
{
    const auto lookup = _sources().lanAddress;
    if (!lookup)
        co_return;
    QPointer<SettingsController> self(this);
    std::optional<QString> address;
    try {
        address = co_await lookup();
    } catch (...) {
        qCInfo(lcUi) << "LAN address lookup failed:" << errorText(std::current_exception());
    }
    if (!self || !self->_open || !address)
        co_return;
    self->_lanAddress = std::move(address);
    Q_EMIT self->lanAddressChanged();
}

QCoro::Task<void> SettingsController::_loadPackageInfo()
{
    const auto lookup = _sources().packageInfo;
    if (!lookup)
        co_return;
    QPointer<SettingsController> self(this);
    std::optional<std::pair<QString, QString>> info;
    try {
        info = co_await lookup();
    } catch (...) {
        qCInfo(lcUi) << "version lookup failed:" << errorText(std::current_exception());
    }
    if (!self || !self->_open || !info)
        co_return;
    self->_packageInfo = std::move(info);
    Q_EMIT self->versionChanged();
}

void SettingsController::_loadLastChecked()
{
    if (!_state)
        return;
    try {
        const auto checker = _state->updateCheckerProvider.read();
        _lastChecked = checker->lastCheckedAt();
    } catch (...) {
        qCInfo(lcUi) << "reading the last check failed:" << errorText(std::current_exception());
        return;
    }
    if (_lastChecked)
        Q_EMIT lastCheckedChanged();
}

void SettingsController::rename(const QString &text)
{
    runDetached(lcUi(), renameAsync(text), "rename");
}

QCoro::Task<void> SettingsController::renameAsync(QString text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || !_state)
        co_return;
    const auto identity = _state->identityProvider.valueOrNull();
    if (!identity)
        co_return;
    QPointer<SettingsController> self(this);
    co_await _state->renameDevice(name);
    if (self && self->_open)
        Q_EMIT self->renamed();
}

void SettingsController::checkForUpdates()
{
    if (_checking || !_open || !_state)
        return;
    _checkForUpdates();
}

QCoro::Task<void> SettingsController::_checkForUpdates()
{
    QPointer<SettingsController> self(this);
    _setChecking(true);

    std::optional<UpdateStatus> status;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<UpdateChecker> checker = _state->updateCheckerProvider.read();
        status = co_await checker->check();
        if (self)
            self->_lastChecked = checker->lastCheckedAt();
    } catch (const UpdateCheckException &e) {
        failure = e.message();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self && self->_state)
            failure = self->_state->localization()->current()->updateCheckFailed(text);
    }
    if (!self || !self->_open)
        co_return;

    if (status) {
        Q_EMIT self->lastCheckedChanged();
        // `checking` stays on until the dialog has closed.
        Q_EMIT self->updateDialogRequested(QVariant::fromValue(*status));
        co_return;
    }
    if (failure)
        Q_EMIT self->messageRequested(*failure);
    if (self && self->_open)
        self->_setChecking(false);
}

void SettingsController::updateDialogClosed()
{
    if (_open)
        _setChecking(false);
}

void SettingsController::_setChecking(bool checking)
{
    if (_checking == checking)
        return;
    _checking = checking;
    Q_EMIT checkingChanged();
}

void SettingsController::setAutoCheck(bool enabled)
{
    runDetached(lcUi(), setAutoCheckAsync(enabled), "automatic-check switch");
}

QCoro::Task<void> SettingsController::setAutoCheckAsync(bool enabled)
{
    if (!_state)
        co_return;
    QPointer<AppState> state(_state);
    co_await _state->autoUpdateEnabledProvider.notifier()->setAsync(enabled);
    if (!state)
        co_return;
    PendingUpdateNotifier *pending = state->pendingUpdateProvider.notifier();
    if (enabled)
        co_await pending->forceRefreshAsync();
    else
        pending->clear();
}

QString SettingsController::formatRelative(AppLocalizations *l, const QDateTime &time) const
{
    if (!l)
        return QString();
    const QDateTime now = (_state ? _state->clock() : static_cast<Clock &>(SystemClock::instance())).now();
    return formatRelativeTo(*l, time, now);
}


QString SettingsController::localeLabel(AppLocalizations *l, const QVariant &locale) const
{
    if (!l)
        return QString();
    const QString text = locale.isValid() && !locale.isNull() ? locale.toString() : QString();
    return labelOfLocale(*l, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}


} // namespace lk
