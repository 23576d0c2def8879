#pragma once
// Tells the user about offers and finished transfers while the window is in the
// background: a desktop notification (with Accept and Decline when the server shows
// actions) and the window's urgency hint for an offer; a notification that opens the
// folder when a transfer has completed. Answering on the notification or in the window
// withdraws the other; an offer its sender gives up withdraws its notification.
#include "ui/desktop_notifications.h"
#include "transfer/incoming_requests_notifier.h"
#include "transfer/transfers_notifier.h"
#include <QHash>
#include <QObject>
#include <functional>

namespace lk {

class Localization;

class OfferNotifications : public QObject {
    Q_OBJECT
public:
    // What the notifications need of the window and the desktop.
    struct Window {
        std::function<bool()> isActive;      // shown and holding the focus
        std::function<void()> bringToFront;  // shown, restored, raised, focused
        std::function<void()> askForAttention;
    };
    using OpenFolder = std::function<void(const QString &folder)>;

    OfferNotifications(DesktopNotifications &desktop, IncomingRequestsNotifier &requests,
                       TransfersNotifier &transfers, Localization &localization, Window window,
                       OpenFolder openFolder, QObject *parent = nullptr);

private:
    void _onRequestsChanged();
    void _onTransfersChanged();
    void _onStatusChanged(const TransferSession &session);
    void _onAction(const QString &key, const QString &action);
    static QString _offerKey(const IncomingRequest *request);

    DesktopNotifications &_desktop;
    IncomingRequestsNotifier &_requests;
    TransfersNotifier &_transfers;
    Localization &_localization;
    Window _window;
    OpenFolder _openFolder;
    QHash<QString, IncomingRequestPtr> _shownOffers;      // key -> offer
    QHash<QString, QString> _shownFolders;                // key -> folder of a finished transfer
};

} // namespace lk
