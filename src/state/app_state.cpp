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
                     [this](ProviderRef ref) -> QCoro::Task<std::shared_ptr<QObject>> {
                         co_await ref.watchFuture(identityProvider);
                         co_return std::make_shared<QObject>();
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
      _options(options)
{
    if (!_options.clock)
        _options.clock = &SystemClock::instance();
    _localization = new Localization(localeProvider.notifier(), {}, this);
}

QVariant toQmlValue(const QList<LkDevice> &devices)
{
    QVariantList list;
    list.reserve(devices.size());
    for (const LkDevice &d : devices)
        list.append(QVariant::fromValue(d));
    return list;
}

AppState::~AppState()
{
    // Dependents first, so their dispose hooks still find what they depend on.
    const QList<Provider *> providers = findChildren<Provider *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        (*it)->dispose();
}

} // namespace lk
