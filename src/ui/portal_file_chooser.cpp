#include "portal_file_chooser.h"
#include "core/logging.h"
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <QTimer>


namespace lk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

// Portal response codes.
constexpr uint kSuccess = 0;
constexpr uint kUserCancelled = 1;

QStringList stringList(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}
} // namespace

PortalFileChooser::PortalFileChooser(QObject *parent)
    : PortalFileChooser(QDBusConnection::sessionBus(), parent)
{
}

PortalFileChooser::PortalFileChooser(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), _bus(bus)
{
}

void PortalFileChooser::openFiles(const QString &parentWindow, const QString &title,
                                  const QString &startFolder, bool folder)
{
    if (busy())
        return;
    if (!_bus.isConnected()) {
        // Told on the next turn of the loop, as every other outcome is.
        QTimer::singleShot(0, this, [this] { Q_EMIT unavailable(QStringLiteral("no session bus")); });
        return;
    }

    // The request object's path is known before the call, so its Response cannot be
    // missed however quickly the portal answers.
    const QString token = QStringLiteral("lk%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QString sender = _bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    _listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("multiple"), !folder},
        {QStringLiteral("modal"), true},
    };
    if (folder)
        options.insert(QStringLiteral("directory"), true);
    if (!startFolder.isEmpty()) {
        // A byte string with its terminating NUL, as the portal expects for paths.
        QByteArray start = startFolder.toUtf8();
        start.append('\0');
        options.insert(QStringLiteral("current_folder"), start);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenFile"));
    call << parentWindow << title << options;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalFileChooser::_onCallFinished);
}

void PortalFileChooser::_onCallFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        _fail(reply.error().name() + QStringLiteral(": ") + reply.error().message());
        return;
    }
    // Portals older than the handle token use a path of their own choosing.
    const QString path = reply.value().path();
    if (busy() && path != _requestPath) {
        _stopListening();
        _listen(path);
    }
}

void PortalFileChooser::_onResponse(uint response, const QVariantMap &results)
{
    if (!busy())
        return;
    _stopListening();
    if (response == kUserCancelled) {
        Q_EMIT cancelled();
        return;
    }
    if (response != kSuccess) {
        _fail(QStringLiteral("the portal ended the request (%1)").arg(response));
        return;
    }
    QList<QUrl> files;
    for (const QString &uri : stringList(results.value(QStringLiteral("uris")))) {
        const QUrl url(uri);
        if (url.isLocalFile())
            files.append(url);
    }
    Q_EMIT picked(files);
}

void PortalFileChooser::_listen(const QString &path)
{
    _requestPath = path;
    _bus.connect(QString(), path, kRequestInterface, kResponse, this, SLOT(_onResponse(uint, QVariantMap)));
}

void PortalFileChooser::_stopListening()
{
    if (!busy())
        return;
    _bus.disconnect(QString(), _requestPath, kRequestInterface, kResponse, this, SLOT(_onResponse(uint, QVariantMap)));
    _requestPath.clear();
}

void PortalFileChooser::_fail(const QString &reason)
{
    _stopListening();
    qCInfo(lcUi) << "no file chooser portal:" << reason;
    Q_EMIT unavailable(reason);
}

} // namespace lk
