/*
 * Builds every provider of the container and wires the receiving side together: the identity is
 * loaded from preferences, the server provider waits for it, then starts a ReceiveServer and
 * announces it, and the device list waits for both before browsing. The server's callbacks push
 * incoming requests and transfer updates into notifier providers. The discovery engine and the
 * localization are created on first use and owned by this object. Teardown deletes the
 * localization, disposes the providers in reverse order and lets the engine live a little longer
 * so pending stops can finish.
 */
#include "state/app_state.h"
#include "core/permissions.h"
#include "discovery/advertiser.h"
#include "discovery/browser.h"

namespace {
// Stops in the order the server's dispose hook wants: the announcement first (its
// goodbye leaves before the port closes), then the server. Not awaited by the container.
QCoro::Task<void> stopServing(std::shared_ptr<lk::Advertiser> advertiser, std::shared_ptr<lk::ReceiveServer> server)
{
    // A null advertiser is skipped; the server is stopped in either case, and only after the
    // announcement's stop has finished.
    if (advertiser)
        co_await advertiser->stop();
    co_await server->stop();
}

QCoro::Task<void> disposeBrowser(std::shared_ptr<lk::Browser> browser)
{
    co_await browser->dispose();
}

// The shared_ptr's deleter schedules deleteLater instead of deleting, so the object goes away on a
// later loop turn after its last holder (a dispose hook or coroutine) lets go.
template<typename T>
std::shared_ptr<T> deletedLater(T *object)
{
    // Deleted from the event loop: a coroutine of the object may still be on the stack.
    return std::shared_ptr<T>(object, [](T *o) { o->deleteLater(); });
}
} // namespace

namespace lk {

// The computations read _options, which is initialized last, but they only run once a provider is
// first read, after construction. Providers become children in declaration order, and the
// destructor disposes them in the reverse of that order.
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
                        [](ProviderRef) { return std::make_unique<TransfersNotifier>(); }, this),
      incomingRequestsProvider(QStringLiteral("incomingRequestsProvider"),
                               [](ProviderRef) { return std::make_unique<IncomingRequestsNotifier>(); }, this),
      localeProvider(QStringLiteral("localeProvider"),
                     [this](ProviderRef) { return std::make_unique<LocaleNotifier>(*_options.preferences); }, this),
      sendClientProvider(QStringLiteral("sendClientProvider"),
                         [this](ProviderRef ref) {
                             // A missing identity makes the client provider hold a StateError.
                             // Watching the status also rebuilds the client whenever the
                             // identity's state changes.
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
                                // ref.watch rebuilds this notifier whenever the checker provider
                                // changes.
                                auto n = std::make_unique<PendingUpdateNotifier>(ref.watch(updateCheckerProvider),
                                                                                 _options.firstUpdateCheckDelay);
                                // A check still running must not land in a discarded notifier.
                                ref.onDispose([p = QPointer<PendingUpdateNotifier>(n.get())] {
                                    // The notifier may already be deleted when the hook runs, so
                                    // it is reached through the QPointer.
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
}

std::shared_ptr<ReceiveServer> AppState::_makeServer(const std::shared_ptr<Identity> &identity)
{
    // Each callback reads its store at the moment of the call.
    return deletedLater(new ReceiveServer(
        identity,
        [this](LkDevice device, QList<FileEntry> files) -> QCoro::Task<PrepareDecision> {
            // The request stays in the incoming-requests notifier until its completer is answered;
            // the server receives that decision.
            auto completer = incomingRequestsProvider.notifier()->enqueue(device, files)->completer();
            co_return co_await completer->wait();
        },
        [this](const TransferSession &session) {
            // A session that is no longer inProgress has its progress entry dropped before the
            // notifier is updated.
            if (session.status != TransferStatus::inProgress)
                _progress.forget(session.sessionId);
            transfersProvider.notifier()->upsert(session);
        },
        [this](const QString &sessionId, const QString &fileId, qint64 fileBytes, qint64) {
            // The per-file byte count is turned into session progress by _progress before it
            // reaches the notifier; the last argument is ignored.
            transfersProvider.notifier()->updateProgress(sessionId, _progress.report(sessionId, fileId, fileBytes));
        },
        _options.server));
}

QCoro::Task<std::shared_ptr<ReceiveServer>> AppState::_buildServer(ProviderRef ref)
{
    // A reset of the identity invalidates this provider, which runs the dispose hook below and so
    // stops the old server before a new one is built.
    const std::shared_ptr<Identity> identity = co_await ref.watchFuture(identityProvider);
    const std::shared_ptr<ReceiveServer> server = _makeServer(identity);
    co_await server->start();
    // The announcement needs the port, which is known only after the server has started.
    auto advertiser = std::make_shared<Advertiser>(identity, server->port(), dnsSd());
    co_await advertiser->start();
    // Registered only now: a failed announcement leaves the started server listening.
    // (Runs at once when this build was discarded while it started.)
    ref.onDispose([advertiser, server] { stopServing(advertiser, server); });
    co_return server;
}

QCoro::Task<void> AppState::_browseDevices(ProviderRef ref, StreamProvider<QList<LkDevice>>::Emit emit)
{
    auto identity = co_await ref.watchFuture(identityProvider);
    // Also rebuilds when the server is reset; a server failure is rethrown here and becomes the
    // device list's error.
    co_await ref.watchFuture(serverProvider);
    // A refusal ends the computation with DiscoveryPermissionDenied, which screens can detect
    // through errorType.
    if (!co_await ensureDiscoveryPermissions())
        throw DiscoveryPermissionDenied();
    auto browser = deletedLater(new Browser(identity->id(), dnsSd()));
    co_await browser->start();
    ref.onDispose([browser] { disposeBrowser(browser); });
    // Later lists reach the provider through emit; the browser is the connection's context, so the
    // connection ends with it.
    QObject::connect(browser.get(), &Browser::listPublished, browser.get(),
                     [emit](const QList<LkDevice> &devices) { emit(devices); });
    // The list known right after start is emitted at once, so the provider holds data without
    // waiting for the first change.
    emit(browser->current());
}

DnsSd &AppState::dnsSd()
{
    // Options given explicitly take precedence over the environment; the engine is a child of this
    // object.
    if (!_dnsSd)
        _dnsSd = new DnsSd(_options.dnsSd ? *_options.dnsSd : DnsSd::Options::fromEnvironment(), this);
    return *_dnsSd;
}

Localization *AppState::localization()
{
    if (!_localization)
        _localization = new Localization(localeProvider.notifier(), _options.systemLanguages, this);
    return _localization;
}

AppState::~AppState()
{
    // Deleted first, while the locale notifier it refers to still exists.
    delete std::exchange(_localization, nullptr);
    // Dependents first, so their dispose hooks still find what they depend on.
    const QList<Provider *> providers = findChildren<Provider *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        (*it)->dispose();
    // Stops still finishing (goodbyes, browser disposal) keep using the engine for a moment.
    if (_dnsSd) {
        // Unparented so QObject's destructor does not delete it along with the other children.
        _dnsSd->setParent(nullptr);
        std::exchange(_dnsSd, nullptr)->deleteLater();
    }
}

} // namespace lk
