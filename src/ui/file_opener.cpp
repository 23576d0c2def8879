#include "ui/file_opener.h"
#include "core/logging.h"
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace lk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
constexpr int kAnswerLimitMs = 3000;
} // namespace

FileOpener::FileOpener(QObject *parent)
    : FileOpener(QDBusConnection::sessionBus(), [](const QUrl &url) { return QDesktopServices::openUrl(url); }, parent)
{
}

FileOpener::FileOpener(QDBusConnection bus, SystemOpener system, QObject *parent)
    : QObject(parent), _bus(std::move(bus)), _system(std::move(system))
{
}

void FileOpener::setHandler(const QJSValue &handler)
{
    _handler = handler;
    Q_EMIT handlerChanged();
}

bool FileOpener::exists(const QString &path) const
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString FileOpener::openTarget(const TransferSession &session) const
{
    if (session.savedPaths.isEmpty())
        return {};
    if (session.savedPaths.size() == 1) {
        const QString file = session.savedPaths.first();
        return exists(file) ? file : QString();
    }
    const QString folder = QFileInfo(session.savedPaths.first()).absolutePath();
    return exists(folder) ? folder : QString();
}

QString FileOpener::firstSaved(const TransferSession &session) const
{
    for (const QString &path : session.savedPaths)
        if (exists(path))
            return path;
    return {};
}

bool FileOpener::open(const QString &path)
{
    if (!exists(path))
        return false;
    return _openUrl(QUrl::fromLocalFile(path));
}

void FileOpener::showInFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const auto fallBack = [this, folder] {
        _openUrl(QUrl::fromLocalFile(folder));
        Q_EMIT shownInFolder(false);
    };
    if (!_bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, kAnswerLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, fallBack] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcUi) << "no file manager showed the file:" << reply.error().message();
            fallBack();
            return;
        }
        Q_EMIT shownInFolder(true);
    });
}

bool FileOpener::_openUrl(const QUrl &url)
{
    if (_handler.isCallable()) {
        const QJSValue answer = _handler.call({QJSValue(url.toString())});
        return !answer.isError() && answer.toBool();
    }
    return _system && _system(url);
}

} // namespace lk
