#include "ui/send_controller.h"
#include "core/errors.h"
#include "l10n/app_localizations.h"
#include "app_state/app_state.h"
#include "l10n/locale_notifier.h"
#include "core/cancel_token.h"
#include "transfer/http_client/http_client_types.h"
#include "transfer/send_client.h"
#include "ui/qml_app_state.h"
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>

namespace lk {

namespace {

// The common connection failures in the user's language; the system's own words only
// for the rest.
QString failureText(const AppLocalizations &l, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpTimeoutError &) {
        return l.sendFailedTimedOut();
    } catch (const HttpConnectionError &e) {
        switch (e.cause()) {
        case ConnectionFailure::refused:
            return l.sendFailedRefused();
        case ConnectionFailure::unreachable:
            return l.sendFailedUnreachable();
        case ConnectionFailure::reset:
            return l.sendFailedReset();
        case ConnectionFailure::hostNotFound:
            return l.sendFailedHostNotFound();
        case ConnectionFailure::other:
            break;
        }
    } catch (...) {
    }
    return l.genericError(errorText(failure));
}

} // namespace

SendController::SendController(QObject *parent) : QObject(parent) {}

SendController::~SendController()
{
    if (_cancelToken)
        _cancelToken->cancel();
}

void SendController::setDevice(const LkDevice &device)
{
    _device = device;
    Q_EMIT deviceChanged();
}

AppState *SendController::appState() const
{
    return _state ? _state : QmlAppState::of(this);
}

void SendController::setAppState(AppState *state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT appStateChanged();
}

void SendController::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    Q_EMIT shownChanged();
}

qint64 SendController::totalBytes() const
{
    qint64 total = 0;
    for (const QString &path : _files)
        total += sizeOf(path);
    return total;
}

qint64 SendController::sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QString SendController::nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

void SendController::add(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    addPaths(paths);
}

void SendController::addPaths(const QStringList &paths)
{
    if (_sending)
        return;
    bool changed = false;
    for (const QString &path : paths) {
        if (path.isEmpty() || _files.contains(path) || QFileInfo(path).isDir())
            continue;
        _files.append(path);
        changed = true;
    }
    if (changed)
        Q_EMIT filesChanged();
}

void SendController::remove(int index)
{
    if (_sending || index < 0 || index >= _files.size())
        return;
    _files.removeAt(index);
    Q_EMIT filesChanged();
}

void SendController::start()
{
    if (_files.isEmpty() || _sending)
        return;
    _run();
}

QCoro::Task<void> SendController::_run()
{
    AppState *state = appState();
    // One catalogue for every text of this run, even if the language switches meanwhile.
    const AppLocalizations *l = state->localization()->current();
    QPointer<SendController> self(this);
    _setSending(true);
    _setError(QString());

    try {
        std::shared_ptr<SendClient> client = state->sendClientProvider.read();
        _cancelToken = std::make_shared<CancelToken>();
        co_await client->send(_device, _files, [](const QString &, qint64, qint64) {}, _cancelToken);
        if (self && self->_shown)
            Q_EMIT self->succeeded(l->sendSuccess());
    } catch (const SendCancelled &) {
        // Only leaving the page cancels; there is nobody to tell.
    } catch (const SendRejected &) {
        if (self && self->_shown)
            self->_setError(l->sendRejected());
    } catch (...) {
        if (self && self->_shown)
            self->_setError(failureText(*l, std::current_exception()));
    }
    if (self && self->_shown)
        self->_setSending(false);
}

void SendController::_setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    Q_EMIT sendingChanged();
}

void SendController::_setError(const QString &error)
{
    if (_error == error)
        return;
    _error = error;
    Q_EMIT errorChanged();
}

} // namespace lk
