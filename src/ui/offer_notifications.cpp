#include "ui/offer_notifications.h"
#include "core/formatting.h"
#include "l10n/localization.h"
#include <QFileInfo>
#include <QSet>

namespace lk {

namespace {
const QString kAccept = QStringLiteral("accept");
const QString kDecline = QStringLiteral("decline");
const QString kOpenFolder = QStringLiteral("open-folder");
const QString kDefault = QStringLiteral("default"); // a click on the notification itself
const QString kDonePrefix = QStringLiteral("done:");
} // namespace

OfferNotifications::OfferNotifications(DesktopNotifications &desktop, IncomingRequestsNotifier &requests,
                                       TransfersNotifier &transfers, Localization &localization, Window window,
                                       OpenFolder openFolder, QObject *parent)
    : QObject(parent), _desktop(desktop), _requests(requests), _transfers(transfers), _localization(localization),
      _window(std::move(window)), _openFolder(std::move(openFolder))
{
    connect(&_requests, &Notifier::stateChanged, this, &OfferNotifications::_onRequestsChanged);
    connect(&_transfers, &Notifier::stateChanged, this, &OfferNotifications::_onTransfersChanged);
    connect(&_desktop, &DesktopNotifications::actionInvoked, this, &OfferNotifications::_onAction);
    // A finished transfer's folder is kept only while its notification is on the desktop.
    connect(&_desktop, &DesktopNotifications::closed, this, [this](const QString &key) { _shownFolders.remove(key); });
}

QString OfferNotifications::_offerKey(const IncomingRequest *request)
{
    return QStringLiteral("offer:%1").arg(quintptr(request), 0, 16);
}

void OfferNotifications::_onRequestsChanged()
{
    const AppLocalizations &l = *_localization.current();
    QSet<QString> waiting;
    for (const IncomingRequestPtr &request : _requests.state()) {
        const QString key = _offerKey(request.get());
        waiting.insert(key);
        if (_shownOffers.contains(key) || request->isAnswered() || _window.isActive())
            continue;
        DesktopNotifications::Notification n;
        n.summary = l.receiveDialogTitle(request->device().displayName);
        n.body = l.receiveSummary(int(request->files().size()), formatBytes(request->totalBytes()));
        n.actions = {{kDefault, l.appTitle()}};
        if (_desktop.supportsActions())
            n.actions += {{kAccept, l.receiveAccept()}, {kDecline, l.receiveDecline()}};
        n.staysUntilAnswered = true;
        n.category = QStringLiteral("transfer");
        _desktop.show(key, n);
        _shownOffers.insert(key, request);
        _window.askForAttention();
    }
    // Answered here or in the window, or given up by the sender: the notification goes.
    for (auto it = _shownOffers.begin(); it != _shownOffers.end();) {
        if (waiting.contains(it.key())) {
            ++it;
            continue;
        }
        _desktop.close(it.key());
        it = _shownOffers.erase(it);
    }
}

void OfferNotifications::_onTransfersChanged()
{
    // Progress moves many times a second: only status changes are looked at.
    _transfers.forEachChange([this](const TransferSession &session) { _onStatusChanged(session); }, {});
}

void OfferNotifications::_onStatusChanged(const TransferSession &session)
{
    if (session.status != TransferStatus::completed || _window.isActive() || session.savedPaths.isEmpty())
        return;
    const AppLocalizations &l = *_localization.current();
    const QString key = kDonePrefix + session.sessionId;
    DesktopNotifications::Notification n;
    n.summary = l.notificationReceivedTitle(session.peerName);
    n.body = l.receiveSummary(session.fileCount(), formatBytes(session.totalBytes()));
    n.actions = {{kDefault, l.appTitle()}};
    if (_desktop.supportsActions())
        n.actions += {{kOpenFolder, l.notificationOpenFolder()}};
    n.category = QStringLiteral("transfer.complete");
    _desktop.show(key, n);
    _shownFolders.insert(key, QFileInfo(session.savedPaths.first()).absolutePath());
}

void OfferNotifications::_onAction(const QString &key, const QString &action)
{
    if (const IncomingRequestPtr request = _shownOffers.value(key)) {
        if (action == kAccept || action == kDecline)
            _requests.resolve(request, action == kAccept ? PrepareDecision::accept : PrepareDecision::reject);
        else
            _window.bringToFront(); // the prompt is there
        return;
    }
    if (_shownFolders.contains(key)) {
        if (action == kOpenFolder)
            _openFolder(_shownFolders.value(key));
        else
            _window.bringToFront();
        _shownFolders.remove(key);
    }
}

} // namespace lk
