#pragma once
// The one state container: owns every provider of the application. Built once in main
// (or in a test) with the collaborators that differ between runs; nothing else is global.
#include "core/clock.h"
#include "core/identity.h"
#include "core/rate_meter.h"
#include "transfer/incoming_requests_notifier.h"
#include "transfer/session_progress.h"
#include "transfer/transfers_notifier.h"
#include "core/preferences.h"
#include "l10n/localization.h"
#include "l10n/locale_notifier.h"
#include "state/provider.h"
#include "discovery/dns_sd.h"
#include "transfer/receive_server.h"
#include "transfer/send_client.h"
#include "update/update_checker.h"
#include "update/auto_update_toggle_notifier.h"
#include "update/pending_update_notifier.h"
#include "app_state/remembered_devices.h"
#include "app_state/network_settings.h"
#include <QObject>
#include <memory>

namespace lk {

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(lk::Provider *identityProvider READ identityProviderObject CONSTANT)
    Q_PROPERTY(lk::Provider *serverProvider READ serverProviderObject CONSTANT)
    Q_PROPERTY(lk::Provider *devicesProvider READ devicesProviderObject CONSTANT)
    Q_PROPERTY(lk::Provider *readyProvider READ readyProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *transfersProvider READ transfersProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *incomingRequestsProvider READ incomingRequestsProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *localeProvider READ localeProviderObject CONSTANT)
    Q_PROPERTY(lk::Localization *localization READ localization CONSTANT)
    Q_PROPERTY(lk::Provider *sendClientProvider READ sendClientProviderObject CONSTANT)
    Q_PROPERTY(lk::Provider *updateCheckerProvider READ updateCheckerProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *pendingUpdateProvider READ pendingUpdateProviderObject CONSTANT)
    Q_PROPERTY(lk::NotifierProviderBase *autoUpdateEnabledProvider READ autoUpdateEnabledProviderObject CONSTANT)
    // Reaching peers by address
    Q_PROPERTY(lk::RememberedDevices *rememberedDevices READ rememberedDevices CONSTANT)
    Q_PROPERTY(lk::NetworkSettings *networkSettings READ networkSettings CONSTANT)
public:
    struct Options {
        Preferences *preferences = nullptr; // required
        Clock *clock = nullptr;             // SystemClock when null
        // The system's preferred languages; QLocale::system().uiLanguages() when empty.
        std::function<QStringList()> systemLanguages;
        UpdateChecker::Options update;
        ReceiveServer::Options server;
        // Discovery settings; from the environment (LARKSPIRE_INTERFACES, ...) when unset.
        std::optional<DnsSd::Options> dnsSd;
        SendClient::Limits sendLimits;
        // The file that keeps finished transfers across runs; none kept when empty.
        // defaultHistoryFile() is the application's.
        QString historyFile;
        // Delay of the automatic check after the pending-update state is created.
        std::chrono::milliseconds firstUpdateCheckDelay = PendingUpdateNotifier::kFirstCheckDelay;
        // How remembered devices are checked; a device-info request when empty.
        RememberedDevices::Probe rememberedProbe;
    };
    explicit AppState(Options options, QObject *parent = nullptr);
    // "transfers.json" in the application's data folder.
    static QString defaultHistoryFile();
    ~AppState() override;

    Preferences &preferences() const { return *_options.preferences; }
    Clock &clock() const { return *_options.clock; }
    // The clock's wall time, for screens that say "Today".
    Q_INVOKABLE QDateTime now() const { return _options.clock->now(); }

    FutureProvider<std::shared_ptr<Identity>> identityProvider;
    FutureProvider<std::shared_ptr<ReceiveServer>> serverProvider;
    StreamProvider<QList<LkDevice>> devicesProvider;
    PlainProvider<bool> readyProvider;
    NotifierProvider<TransfersNotifier> transfersProvider;
    NotifierProvider<IncomingRequestsNotifier> incomingRequestsProvider;
    NotifierProvider<LocaleNotifier> localeProvider;
    PlainProvider<std::shared_ptr<SendClient>> sendClientProvider;
    PlainProvider<std::shared_ptr<UpdateChecker>> updateCheckerProvider;
    NotifierProvider<PendingUpdateNotifier> pendingUpdateProvider;
    NotifierProvider<AutoUpdateToggleNotifier> autoUpdateEnabledProvider;

    Provider *identityProviderObject() { return &identityProvider; }
    Provider *serverProviderObject() { return &serverProvider; }
    Provider *devicesProviderObject() { return &devicesProvider; }
    Provider *readyProviderObject() { return &readyProvider; }
    // The process's one multicast DNS engine, opened on first use.
    DnsSd &dnsSd();
    NotifierProviderBase *transfersProviderObject() { return &transfersProvider; }
    NotifierProviderBase *incomingRequestsProviderObject() { return &incomingRequestsProvider; }
    NotifierProviderBase *localeProviderObject() { return &localeProvider; }
    Provider *sendClientProviderObject() { return &sendClientProvider; }
    Provider *updateCheckerProviderObject() { return &updateCheckerProvider; }
    NotifierProviderBase *pendingUpdateProviderObject() { return &pendingUpdateProvider; }
    NotifierProviderBase *autoUpdateEnabledProviderObject() { return &autoUpdateEnabledProvider; }
    // The catalogue in effect; created with the locale provider's notifier on first use.
    Localization *localization();

    // Gives this device a new name (callers trim): stored, shown in the info document at
    // once, and announced again. The server keeps running, and so do its transfers.
    QCoro::Task<void> renameDevice(QString name);

    // The folder the user chose for received files; empty: the default one. The receive
    // server reads it at every accepted offer.
    static inline const QString kSaveFolderKey = QStringLiteral("lk.save_folder");
    QString chosenSaveFolder() const;
    QString defaultSaveFolder() const;
    // Stores the choice (empty: back to the default); throws when the store fails.
    void setSaveFolder(const QString &folder);
    // The orderly end before the process exits: every waiting offer is declined (its
    // sender hears 403 as on a decline), the server stops (running uploads end and remove
    // their unfinished files), the announcement says goodbye, discovery stops. Completes
    // when that is done or after kShutdownLimitMs, whichever comes first.
    QCoro::Task<void> shutdown();
    static constexpr int kShutdownLimitMs = 2000;

    // Devices reached by address; created on first use.
    RememberedDevices *rememberedDevices();
    // The interface choice and the visibility switch; created on first use.
    NetworkSettings *networkSettings();
    // Interfaces discovery uses on which no other host's multicast has been heard for
    // `quietMs` (none until discovery has run that long).
    Q_INVOKABLE QStringList quietInterfaces(int quietMs = 10000);

private:
    std::unique_ptr<TransfersNotifier> _makeTransfers();
    std::shared_ptr<ReceiveServer> _makeServer(const std::shared_ptr<Identity> &identity);
    QCoro::Task<std::shared_ptr<ReceiveServer>> _buildServer(ProviderRef ref);
    QCoro::Task<void> _browseDevices(ProviderRef ref, StreamProvider<QList<LkDevice>>::Emit emit);
    Options _options;
    Localization *_localization = nullptr;
    DnsSd *_dnsSd = nullptr;
    SessionProgress _progress;
    QHash<QString, RateMeter> _rates; // incoming sessions in progress
    RememberedDevices *_remembered = nullptr;
    NetworkSettings *_network = nullptr;
};

} // namespace lk
