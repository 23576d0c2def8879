#include "app_state/app_state.h"
#include "core/logging.h"
#include "core/permissions.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"
#include "app_state/device_reach.h"
#include "core/cancel_token.h"
#include "transfer/transfer_history.h"
#include <QDir>
#include <QStandardPaths>
#include <qcorosignal.h>


namespace {
// Announcing again after a rename, one run at a time: a rename that comes while one runs
// is taken up by another round. Once the server goes, the announcement goes with it.
struct Announcing {
    bool running = false;
    bool again = false;
    bool ended = false;
};

QCoro::Task<void> announceAgain(std::shared_ptr<lk::Advertiser> advertiser, std::shared_ptr<Announcing> state)
{
    if (state->running) {
        state->again = true;
        co_return;
    }
    state->running = true;
    do {
        state->again = false;
        try {
            co_await advertiser->start();
        } catch (const std::exception &error) {
            qCWarning(lcState) << "announcing the new name failed:" << error.what();
        }
    } while (state->again && !state->ended);
    state->running = false;
    if (state->ended) // the server stopped while this ran: withdraw what it announced
        co_await advertiser->stop();
}

// The server's dispose hook: offers still waiting are declined and the port closes at
// once, while the announcement says goodbye. Not awaited by the container.
QCoro::Task<void> stopServing(std::shared_ptr<lk::Advertiser> advertiser, std::shared_ptr<lk::ReceiveServer> server)
{
    auto stopping = server->stop();
    if (advertiser)
        co_await advertiser->stop();
    co_await std::move(stopping);
}

QCoro::Task<void> disposeBrowser(std::shared_ptr<lk::Browser> browser)
{
    co_await browser->dispose();
}

template<typename T>
std::shared_ptr<T> deletedLater(T *object)
{
    // Deleted from the event loop: a coroutine of the object may still be on the stack.
    return std::shared_ptr<T>(object, [](T *o) { o->deleteLater(); });
}
} // namespace

namespace lk {

AppState::AppState(Options options, QObject *parent)
    : QObject(parent),
      identityProvider(QStringLiteral("identityProvider"),
                       [this](ProviderRef) { return Identity::load(*_options.preferences); }, this),
      serverProvider(QStringLiteral("serverProvider"),
                     [this](ProviderRef ref) { return _buildServer(ref); }, this),
      devicesProvider(QStringLiteral("devicesProvider"),
                      [this](ProviderRef ref, StreamProvider<QList<LkDevice>>::Emit emit) {
                          return _browseDevices(ref, std::move(emit));
                      }, this),
      readyProvider(QStringLiteral("readyProvider"),
                    [this](ProviderRef ref) { return ref.watchStatus(serverProvider) == Provider::Status::Data; },
                    this),
      transfersProvider(QStringLiteral("transfersProvider"),
                        [this](ProviderRef) { return _makeTransfers(); }, this),
      incomingRequestsProvider(QStringLiteral("incomingRequestsProvider"),
                               [](ProviderRef) { return std::make_unique<IncomingRequestsNotifier>(); }, this),
      localeProvider(QStringLiteral("localeProvider"),
                     [this](ProviderRef) { return std::make_unique<LocaleNotifier>(*_options.preferences); }, this),
      sendClientProvider(QStringLiteral("sendClientProvider"),
                         [this](ProviderRef ref) {
                             if (ref.watchStatus(identityProvider) != Provider::Status::Data)
                                 throw StateError(QStringLiteral("SendClient requested before identity loaded"));
                             return std::make_shared<SendClient>(*identityProvider.valueOrNull(), _options.sendLimits);
                         }, this),
      updateCheckerProvider(QStringLiteral("updateCheckerProvider"),
                            [this](ProviderRef) {
                                return std::make_shared<UpdateChecker>(*_options.preferences, *_options.clock,
                                                                       _options.update);
                            }, this),
      pendingUpdateProvider(QStringLiteral("pendingUpdateProvider"),
                            [this](ProviderRef ref) {
                                auto n = std::make_unique<PendingUpdateNotifier>(ref.watch(updateCheckerProvider),
                                                                                 *_options.clock,
                                                                                 _options.firstUpdateCheckDelay);
                                // A check still running must not land in a discarded notifier.
                                ref.onDispose([p = QPointer<PendingUpdateNotifier>(n.get())] {
                                    if (p)
                                        p->dispose();
                                });
                                return n;
                            }, this),
      autoUpdateEnabledProvider(QStringLiteral("autoUpdateEnabledProvider"),
                                [this](ProviderRef ref) {
                                    return std::make_unique<AutoUpdateToggleNotifier>(ref.watch(updateCheckerProvider));
                                }, this),
      _options(options)
{
    if (!_options.clock)
        _options.clock = &SystemClock::instance();
    if (!_options.server.clock)
        _options.server.clock = _options.clock;
    if (!_options.server.chosenSaveDir)
        _options.server.chosenSaveDir = [this] { return chosenSaveFolder(); };
}

QString AppState::chosenSaveFolder() const
{
    return _options.preferences->getString(kSaveFolderKey).value_or(QString());
}

QString AppState::defaultSaveFolder() const
{
    return ReceiveServer::defaultSaveDir(_options.server.downloadsDir);
}

void AppState::setSaveFolder(const QString &folder)
{
    if (folder.isEmpty())
        _options.preferences->remove(kSaveFolderKey);
    else
        _options.preferences->setString(kSaveFolderKey, QDir::cleanPath(folder));
}

std::shared_ptr<ReceiveServer> AppState::_makeServer(const std::shared_ptr<Identity> &identity)
{
    // Each callback reads its store at the moment of the call.
    return deletedLater(new ReceiveServer(
        identity,
        [this](LkDevice device, QList<FileEntry> files,
               std::shared_ptr<CancelToken> withdrawn) -> QCoro::Task<PrepareDecision> {
            IncomingRequestsNotifier *requests = incomingRequestsProvider.notifier();
            const IncomingRequestPtr request = requests->enqueue(device, files);
            QObject::connect(withdrawn.get(), &CancelToken::cancelled, requests,
                             [requests, weak = std::weak_ptr<IncomingRequest>(request)] {
                                 if (const IncomingRequestPtr r = weak.lock())
                                     requests->withdraw(r);
                             });
            if (withdrawn->isCancelled())
                requests->withdraw(request);
            auto completer = request->completer();
            co_return co_await completer->wait();
        },
        [this](const TransferSession &session) {
            if (session.status != TransferStatus::inProgress) {
                _progress.forget(session.sessionId);
                _rates.remove(session.sessionId);
            }
            transfersProvider.notifier()->upsert(session);
        },
        [this](const QString &sessionId, const QString &fileId, qint64 fileBytes, qint64) {
            const qint64 total = _progress.report(sessionId, fileId, fileBytes);
            auto rate = _rates.find(sessionId);
            if (rate == _rates.end())
                rate = _rates.insert(sessionId, RateMeter(*_options.clock));
            rate->record(total);
            transfersProvider.notifier()->updateProgress(sessionId, total, rate->bytesPerSecond().value_or(-1));
        },
        _options.server));
}

QString AppState::defaultHistoryFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("transfers.json"));
}

std::unique_ptr<TransfersNotifier> AppState::_makeTransfers()
{
    auto transfers = std::make_unique<TransfersNotifier>(_options.clock);
    if (_options.historyFile.isEmpty())
        return transfers;
    const TransferHistory history(_options.historyFile);
    transfers->restore(history.load());
    // Written when a record ends or records go; progress alone changes nothing kept.
    TransfersNotifier *notifier = transfers.get();
    QObject::connect(notifier, &Notifier::stateChanged, notifier, [notifier, history] {
        bool ended = notifier->state().size() < notifier->previousState().size();
        notifier->forEachChange([&ended](const TransferSession &s) { ended = ended || s.isFinished(); }, {});
        if (!ended)
            return;
        try {
            history.save(notifier->state());
        } catch (const std::exception &error) {
            qCWarning(lcState) << "the transfer history was not written:" << error.what();
        }
    });
    return transfers;
}

QCoro::Task<std::shared_ptr<ReceiveServer>> AppState::_buildServer(ProviderRef ref)
{
    const std::shared_ptr<Identity> identity = co_await ref.watchFuture(identityProvider);
    const std::shared_ptr<ReceiveServer> server = _makeServer(identity);
    co_await server->start();
    auto advertiser = std::make_shared<Advertiser>(identity, server->port(), dnsSd());
    NetworkSettings *network = networkSettings();
    // Hidden by the user: the server still answers those who know its address.
    if (network->visible())
        co_await advertiser->start();
    network->setAdvertiser(advertiser);
    // A rename changes the announcement only; the server and its transfers carry on.
    auto announcing = std::make_shared<Announcing>();
    const auto renamed = QObject::connect(identity.get(), &Identity::displayNameChanged, server.get(),
                                          [advertiser, announcing, network] {
                                              if (network->visible())
                                                  announceAgain(advertiser, announcing);
                                          });
    // Registered only now: a failed announcement leaves the started server listening.
    // (Runs at once when this build was discarded while it started.)
    ref.onDispose([advertiser, server, announcing, renamed, network = QPointer<NetworkSettings>(network)] {
        if (network)
            network->setAdvertiser(nullptr);
        QObject::disconnect(renamed);
        announcing->ended = true;
        stopServing(advertiser, server);
    });
    co_return server;
}

QCoro::Task<void> AppState::_browseDevices(ProviderRef ref, StreamProvider<QList<LkDevice>>::Emit emit)
{
    auto identity = co_await ref.watchFuture(identityProvider);
    co_await ref.watchFuture(serverProvider);
    if (!co_await ensureDiscoveryPermissions())
        throw DiscoveryPermissionDenied();
    auto browser = deletedLater(new Browser(identity->id(), dnsSd()));
    co_await browser->start();
    ref.onDispose([browser] { disposeBrowser(browser); });
    QObject::connect(browser.get(), &Browser::listPublished, browser.get(),
                     [this, emit](const QList<LkDevice> &devices) {
                         rememberedDevices()->follow(devices);
                         emit(devices);
                     });
    emit(browser->current());
}

DnsSd &AppState::dnsSd()
{
    if (!_dnsSd) {
        DnsSd::Options options = _options.dnsSd ? *_options.dnsSd : DnsSd::Options::fromEnvironment();
        // The interfaces chosen in the settings, unless the environment (or a test) names some.
        if (options.interfaces.isEmpty())
            options.interfaces = networkSettings()->interfaces();
        _dnsSd = new DnsSd(options, this);
    }
    return *_dnsSd;
}

RememberedDevices *AppState::rememberedDevices()
{
    if (!_remembered) {
        RememberedDevices::Probe probe = _options.rememberedProbe;
        if (!probe) {
            probe = [](QString host, int port, std::chrono::milliseconds limit) {
                return reachDevice(PeerEndpoint{host, port}, nullptr, limit);
            };
        }
        _remembered = new RememberedDevices(*_options.preferences, *_options.clock, probe, this);
    }
    return _remembered;
}

NetworkSettings *AppState::networkSettings()
{
    if (!_network) {
        const QStringList environment = DnsSd::Options::fromEnvironment().interfaces;
        _network = new NetworkSettings(*_options.preferences, environment, [this]() -> DnsSd & { return dnsSd(); },
                                       this);
    }
    return _network;
}

QStringList AppState::quietInterfaces(int quietMs)
{
    return _dnsSd ? _dnsSd->quietInterfaces(quietMs) : QStringList();
}

Localization *AppState::localization()
{
    if (!_localization)
        _localization = new Localization(localeProvider.notifier(), _options.systemLanguages, this);
    return _localization;
}

QCoro::Task<void> AppState::renameDevice(QString name)
{
    const std::optional<std::shared_ptr<Identity>> identity = identityProvider.valueOrNull();
    if (!identity || !*identity)
        co_return;
    co_await (*identity)->setDisplayName(std::move(name));
}

QCoro::Task<void> AppState::shutdown()
{
    // Both front ends start the server with their first screen; one still starting is
    // simply discarded.
    const std::shared_ptr<ReceiveServer> server = serverProvider.valueOrNull().value_or(nullptr);
    devicesProvider.dispose();
    if (!server) {
        serverProvider.dispose();
        co_return;
    }
    auto stopped = qCoro(server.get(), &ReceiveServer::stopped, std::chrono::milliseconds(kShutdownLimitMs));
    serverProvider.dispose();
    co_await std::move(stopped);
}

AppState::~AppState()
{
    delete std::exchange(_localization, nullptr);
    // Dependents first, so their dispose hooks still find what they depend on.
    const QList<Provider *> providers = findChildren<Provider *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        (*it)->dispose();
    // Stops still finishing (goodbyes, browser disposal) keep using the engine for a moment.
    if (_dnsSd) {
        _dnsSd->setParent(nullptr);
        std::exchange(_dnsSd, nullptr)->deleteLater();
    }
}

} // namespace lk
