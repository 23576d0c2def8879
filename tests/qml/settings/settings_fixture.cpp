#include "settings_fixture.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include "core/completer.h"
#include "core/errors.h"
#include "transfer/receive_server.h"
#include "ui/settings_controller.h"
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <qcorotimer.h>

namespace lk::test {

namespace {

constexpr qint64 kStartMs = 1'750'000'000'000;
const QString kManifestPath = QStringLiteral("/manifest.json");

// A wait that never ends: a computation parked on it stays loading.
QCoro::Task<void> forever()
{
    static const auto never = Completer<bool>::create();
    co_await never->wait();
}

// Keeps the server alive until it has stopped.
QCoro::Task<void> stopServer(std::shared_ptr<ReceiveServer> server)
{
    co_await server->stop();
}

QCoro::Task<void> sleepMs(int ms)
{
    if (ms <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

SettingsFixture::SettingsFixture(QObject *parent) : QObject(parent), _clock(kStartMs)
{
    if (!_server.start())
        qFatal("update test server: %s", qPrintable(_server.errorString()));

    AppState::Options options;
    options.preferences = _preferences.get();
    options.clock = &_clock;
    options.systemLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
    options.update.manifestUrl = _server.url(kManifestPath);
    options.update.extraCaCertificates = _server.caCertificates();
    options.update.currentVersion = kCurrentVersion;
    options.update.currentBuild = kCurrentBuild;
    // Automatic checks run only when a test asks for one.
    options.firstUpdateCheckDelay = std::chrono::hours(24);
    options.server.downloadsDir = _downloads.path();
    _state = std::make_unique<AppState>(options);
    _background = std::make_unique<BackgroundMode>(
        *_preferences, _bus.connect(QStringLiteral("app")),
        LoginAutostart(QStringLiteral("invalid.larkspire.duzi"), QStringLiteral("/usr/bin/larkspire-duzi"),
                       _configHome.path()));
    reset();
}

SettingsFixture::~SettingsFixture() = default;

void SettingsFixture::attach(QQmlEngine &engine)
{
    _engine = &engine;
    BackgroundMode::attach(engine, _background.get());
    _applySources();
}

void SettingsFixture::_applySources()
{
    if (_engine)
        SettingsController::setSources(*_engine, _sources);
}

void SettingsFixture::reset()
{
    _clock.setNowMs(kStartMs);
    for (const QString &key : {UpdateChecker::kLastUpdateCheckKey, UpdateChecker::kLastAutoCheckKey,
                               UpdateChecker::kDismissedUpdateKey, UpdateChecker::kAutoUpdateEnabledKey,
                               AppState::kSaveFolderKey})
        _preferences->remove(key);
    _preferences->setString(Identity::kDisplayNameKey, QStringLiteral("Test PC"));
    _server.clearRoutes();
    _server.clearRequests();
    setLanguage(QStringLiteral("en"));
    setLanAddress(QVariant());
    setPackageInfo(kCurrentVersion, kCurrentBuild);
    setIdentity(QStringLiteral("ready"));
    setServerPort(0);
    // Fresh notifiers that read the preferences again: switch on, nothing pending.
    _state->updateCheckerProvider.invalidate();
    setTray(false);
    _background->setEnabled(false);
    _background->setStartsAtLogin(false);
}

QString SettingsFixture::scratchFolder(const QString &name, bool create)
{
    const QString path = _scratch.filePath(name);
    if (create && !QDir().mkpath(path))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

void SettingsFixture::setTray(bool present)
{
    if (present)
        _trayHost.registerService(BackgroundMode::kWatcherService);
    else
        _trayHost.unregisterService(BackgroundMode::kWatcherService);
    // The page's side hears of it through the bus.
    QDeadlineTimer deadline(5000);
    while (_background->trayAvailable() != present && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void SettingsFixture::setLanguage(const QString &code)
{
    _state->localeProvider.notifier()->choose(code);
}

QVariant SettingsFixture::preference(const QString &key)
{
    if (const auto text = _preferences->getString(key))
        return *text;
    return QVariant();
}

void SettingsFixture::setLastCheckedAgo(qint64 ms)
{
    _preferences->setInt(UpdateChecker::kLastUpdateCheckKey, _clock.nowMs() - ms);
}

void SettingsFixture::setLastAutoCheckAgo(qint64 ms)
{
    _preferences->setInt(UpdateChecker::kLastAutoCheckKey, _clock.nowMs() - ms);
}

void SettingsFixture::serveManifest(const QVariantMap &manifest, int delayMs)
{
    HttpsServer::Response response;
    response.body = QJsonDocument(QJsonObject::fromVariantMap(manifest)).toJson(QJsonDocument::Compact);
    response.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    response.delayMs = delayMs;
    _server.setResponse(kManifestPath, response);
}

void SettingsFixture::serveRaw(int status, const QString &body, int delayMs)
{
    HttpsServer::Response response;
    response.status = status;
    response.body = body.toUtf8();
    response.delayMs = delayMs;
    _server.setResponse(kManifestPath, response);
}

int SettingsFixture::requestCount() const
{
    return int(_server.requests().size());
}

void SettingsFixture::setLanAddress(const QVariant &address, int delayMs)
{
    const std::optional<QString> value =
        address.isValid() && !address.isNull() ? std::optional<QString>(address.toString()) : std::nullopt;
    _sources.lanAddress = [value, delayMs]() -> QCoro::Task<std::optional<QString>> {
        co_await sleepMs(delayMs);
        co_return value;
    };
    _applySources();
}

void SettingsFixture::setPackageInfo(const QVariant &version, const QString &build)
{
    std::optional<std::pair<QString, QString>> value;
    if (version.isValid() && !version.isNull())
        value = std::pair{version.toString(), build};
    _sources.packageInfo = [value]() -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
        co_return value;
    };
    _applySources();
}

void SettingsFixture::setServerPort(int port)
{
    AppState *state = _state.get();
    const QString downloads = _downloads.path();
    _state->serverProvider.overrideWith(
        [state, port, downloads](ProviderRef ref) -> QCoro::Task<std::shared_ptr<ReceiveServer>> {
            if (port == -1)
                co_await forever();
            if (port < 0)
                throw Error(QStringLiteral("address already in use"));
            std::shared_ptr<Identity> identity = co_await ref.watchFuture(state->identityProvider);
            ReceiveServer::Options options;
            options.preferredPort = port;
            options.bindAddress = QHostAddress::LocalHost;
            options.downloadsDir = downloads;
            auto server = std::make_shared<ReceiveServer>(
                identity,
                [](LkDevice, QList<FileEntry>, std::shared_ptr<CancelToken>) -> QCoro::Task<PrepareDecision> {
                    co_return PrepareDecision::reject;
                },
                [](const TransferSession &) {}, [](const QString &, const QString &, qint64, qint64) {}, options);
            co_await server->start();
            ref.onDispose([server] { stopServer(server); });
            co_return server;
        });
}

void SettingsFixture::setIdentity(const QString &state, const QString &message)
{
    Preferences *prefs = _preferences.get();
    _state->identityProvider.overrideWith([state, message, prefs](ProviderRef) -> QCoro::Task<std::shared_ptr<Identity>> {
        if (state == QLatin1String("loading"))
            co_await forever();
        if (state == QLatin1String("error"))
            throw FileSystemError(message);
        co_return co_await Identity::load(*prefs);
    });
}

QVariant SettingsFixture::status(const QVariantMap &fields) const
{
    UpdateStatus s;
    s.hasUpdate = fields.value(QStringLiteral("hasUpdate")).toBool();
    s.currentVersion = kCurrentVersion;
    s.currentBuild = kCurrentBuild.toLongLong();
    s.manifest.latestVersion = fields.value(QStringLiteral("latestVersion")).toString();
    s.manifest.latestBuildNumber = fields.value(QStringLiteral("latestBuildNumber")).toLongLong();
    const QVariant notes = fields.value(QStringLiteral("releaseNotes"));
    if (notes.isValid() && !notes.isNull())
        s.manifest.releaseNotes = notes.toString();
    const QVariant url = fields.value(QStringLiteral("downloadUrl"));
    if (url.isValid() && !url.isNull()) {
        s.manifest.downloads.insert(kUpdateDownloadPlatform, url.toString());
        s.downloadUrl = url.toString();
    }
    return QVariant::fromValue(s);
}

QString SettingsFixture::screenshotDir() const
{
    const QString dir = QStringLiteral(LK_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace lk::test
