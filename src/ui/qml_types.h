#pragma once
// Registers the state types that QML only receives (providers, notifiers, records), so
// the engine and the QML tooling know their properties. None is created from QML.
#include "core/identity.h"
#include "core/transfer_session.h"
#include "transfer/incoming_requests_notifier.h"
#include "state/provider.h"
#include "core/protocol.h"
#include "app_state/network_settings.h"
#include "app_state/remembered_devices.h"
#include <QtQml/qqml.h>

namespace lk {

struct QmlProvider {
    Q_GADGET
    QML_FOREIGN(lk::Provider)
    QML_ANONYMOUS
};

struct QmlNotifierProvider {
    Q_GADGET
    QML_FOREIGN(lk::NotifierProviderBase)
    QML_ANONYMOUS
};

struct QmlNotifier {
    Q_GADGET
    QML_FOREIGN(lk::Notifier)
    QML_ANONYMOUS
};

struct QmlIdentity {
    Q_GADGET
    QML_FOREIGN(lk::Identity)
    QML_ANONYMOUS
};

struct QmlIncomingRequest {
    Q_GADGET
    QML_FOREIGN(lk::IncomingRequest)
    QML_ANONYMOUS
};

struct QmlIncomingRequestsNotifier {
    Q_GADGET
    QML_FOREIGN(lk::IncomingRequestsNotifier)
    QML_ANONYMOUS
};

struct QmlDevice {
    Q_GADGET
    QML_FOREIGN(lk::LkDevice)
    QML_VALUE_TYPE(lkDevice)
};

struct QmlFileEntry {
    Q_GADGET
    QML_FOREIGN(lk::FileEntry)
    QML_VALUE_TYPE(fileEntry)
};

struct QmlTransferSession {
    Q_GADGET
    QML_FOREIGN(lk::TransferSession)
    QML_VALUE_TYPE(transferSession)
};

// Reaching peers by address, network choice
struct QmlRememberedDevices {
    Q_GADGET
    QML_FOREIGN(lk::RememberedDevices)
    QML_ANONYMOUS
};

struct QmlNetworkSettings {
    Q_GADGET
    QML_FOREIGN(lk::NetworkSettings)
    QML_ANONYMOUS
};

} // namespace lk
