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
      _options(options)
{
    if (!_options.clock)
        _options.clock = &SystemClock::instance();
}

AppState::~AppState()
{
    // Dependents first, so their dispose hooks still find what they depend on.
    const QList<Provider *> providers = findChildren<Provider *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        (*it)->dispose();
}

} // namespace lk
