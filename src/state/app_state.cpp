#include "state/app_state.h"

namespace lk {

AppState::AppState(Options options, QObject *parent)
    : QObject(parent),
      identityProvider(QStringLiteral("identityProvider"),
                       [this](ProviderRef) { return Identity::load(*_options.preferences); }, this),
      transfersProvider(QStringLiteral("transfersProvider"),
                        [](ProviderRef) { return std::make_unique<TransfersNotifier>(); }, this),
      incomingRequestsProvider(QStringLiteral("incomingRequestsProvider"),
                               [](ProviderRef) { return std::make_unique<IncomingRequestsNotifier>(); }, this),
      serverProvider(QStringLiteral("serverProvider"),
                     [this](ProviderRef ref) -> QCoro::Task<std::shared_ptr<ReceiveServer>> {
                         co_await ref.watchFuture(identityProvider);
                         co_return std::shared_ptr<ReceiveServer>();
                     }, this),
      devicesProvider(QStringLiteral("devicesProvider"),
                      [this](ProviderRef ref, StreamProvider<QList<LkDevice>>::Emit emit) -> QCoro::Task<void> {
                          co_await ref.watchFuture(identityProvider);
                          co_await ref.watchFuture(serverProvider);
                          emit({});
                      }, this),
      readyProvider(QStringLiteral("readyProvider"),
                    [this](ProviderRef ref) { return ref.watchStatus(serverProvider) == Provider::Status::Data; }, this),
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
}

QVariant toQmlValue(const QList<LkDevice> &devices)
{
    QVariantList list;
    list.reserve(devices.size());
    for (const LkDevice &d : devices)
        list.append(QVariant::fromValue(d));
    return list;
}

Localization *AppState::localization()
{
    if (!_localization)
        _localization = new Localization(localeProvider.notifier(), _options.systemLanguages, this);
    return _localization;
}

AppState::~AppState()
{
    delete std::exchange(_localization, nullptr);
    // Dependents first, so their dispose hooks still find what they depend on.
    const QList<Provider *> providers = findChildren<Provider *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        (*it)->dispose();
}

} // namespace lk
