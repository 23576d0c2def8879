#pragma once
// The one state container: owns every provider of the application. Built once in main
// (or in a test) with the collaborators that differ between runs; nothing else is global.
#include "core/clock.h"
#include "core/identity.h"
#include "core/models.h"
#include "core/preferences.h"
#include "state/provider.h"
#include <QObject>
#include <memory>

namespace lk {

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(lk::Provider *identityProvider READ identityProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *transfersProvider READ transfersProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *incomingRequestsProvider READ incomingRequestsProviderObject CONSTANT)
public:
    struct Options {
        Preferences *preferences = nullptr; // required
        Clock *clock = nullptr;             // SystemClock when null
    };
    explicit AppState(Options options, QObject *parent = nullptr);
    ~AppState() override;

    Preferences &preferences() const { return *_options.preferences; }
    Clock &clock() const { return *_options.clock; }

    FutureProvider<std::shared_ptr<Identity>> identityProvider;
    NotifierProvider<TransfersNotifier> transfersProvider;
    NotifierProvider<IncomingRequestsNotifier> incomingRequestsProvider;

    Provider *identityProviderObject() { return &identityProvider; }
    NotifierProviderBase *transfersProviderObject() { return &transfersProvider; }
    NotifierProviderBase *incomingRequestsProviderObject() { return &incomingRequestsProvider; }

private:
    Options _options;
};

} // namespace lk
