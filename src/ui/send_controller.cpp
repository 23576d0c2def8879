#include "ui/send_controller.h"
#include "core/errors.h"
#include "l10n/app_localizations.h"
#include "app_state/app_state.h"
#include "l10n/locale_notifier.h"
#include "core/cancel_token.h"
#include "transfer/http_client/http_client_types.h"
#include "core/transfer_session.h"
#include "transfer/outgoing_progress.h"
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

// The outgoing record of one send in the transfers store, kept up to date whether or not
// the page is still there (a send outlives a page that was left).
class OutgoingRecord {
public:
    OutgoingRecord(AppState *state, const LkDevice &device, const QStringList &paths) : _state(state)
    {
        _session.sessionId = QStringLiteral("send-") + newUuid();
        _session.peerId = device.id;
        _session.peerName = device.displayName;
        _session.direction = TransferDirection::send;
        for (const QString &path : paths) {
            FileEntry entry;
            entry.name = SendController::nameOf(path);
            entry.size = SendController::sizeOf(path);
            entry.localPath = path;
            _session.files.append(entry);
        }
        _session.status = TransferStatus::awaitingApproval;
        _store();
    }
    void accepted(const QList<FileEntry> &files)
    {
        _session.files = files;
        _session.status = TransferStatus::inProgress;
        _store();
    }
    void progress(qint64 done, double bytesPerSecond)
    {
        if (_state)
            _state->transfersProvider.notifier()->updateProgress(_session.sessionId, done, bytesPerSecond);
        _session.transferredBytes = done;
    }
    void ended(FileTransferStatus status)
    {
        _session.status = status;
        _store();
    }

private:
    void _store()
    {
        if (_state)
            _state->transfersProvider.notifier()->upsert(_session);
    }
    QPointer<AppState> _state;
    TransferSession _session;
};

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
    if (sending())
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
    if (sending() || index < 0 || index >= _files.size())
        return;
    _files.removeAt(index);
    Q_EMIT filesChanged();
}

void SendController::start()
{
    if (_files.isEmpty() || sending())
        return;
    _send();
}

void SendController::cancel()
{
    if (!sending())
        return;
    ++_run; // the send's own ending changes nothing now
    _cancelToken->cancel();
    _setStage(Idle);
    _setNotice(appState()->localization()->current()->sendCancelled());
}

struct SendController::Hooks {
    QPointer<OutgoingProgress> progress;
    std::shared_ptr<OutgoingRecord> record;
    SendClient::ProgressCallback onProgress;
    SendClient::AcceptedCallback onAccepted;
};

SendController::Hooks SendController::_makeHooks(AppState *state, int run)
{
    Hooks hooks;
    hooks.progress = _progress;
    hooks.record = std::make_shared<OutgoingRecord>(state, _device, _files);
    // The store hears progress at the page's pace, not per written piece.
    connect(_progress, &OutgoingProgress::changed, this,
            [record = hooks.record, progress = hooks.progress] {
                record->progress(progress->doneBytes(), progress->bytesPerSecond().value_or(-1));
            });
    hooks.onProgress = [progress = hooks.progress](const QString &fileId, qint64 sent, qint64) {
        if (progress)
            progress->report(fileId, sent);
    };
    hooks.onAccepted = [progress = hooks.progress, self = QPointer<SendController>(this), run,
                        record = hooks.record](const QString &, const QList<FileEntry> &accepted) {
        record->accepted(accepted);
        if (progress)
            progress->start(accepted);
        if (self && self->_run == run)
            self->_setStage(Sending);
    };
    return hooks;
}

QCoro::Task<void> SendController::_send()
{
    AppState *state = appState();
    // One catalogue for every text of this run, even if the language switches meanwhile.
    const AppLocalizations *l = state->localization()->current();
    QPointer<SendController> self(this);
    const int run = ++_run;
    _setError(QString());
    _setNotice(QString());
    delete _progress;
    _progress = new OutgoingProgress(state->clock(), this);
    connect(_progress, &OutgoingProgress::changed, this, &SendController::progressChanged);
    Q_EMIT progressChanged();
    _setStage(Waiting);
    // Still this page's send: neither cancelled nor left.
    const auto current = [&self, run] { return self && self->_shown && self->_run == run; };

    const Hooks hooks = _makeHooks(state, run);
    const std::shared_ptr<OutgoingRecord> &record = hooks.record;
    try {
        std::shared_ptr<SendClient> client = state->sendClientProvider.read();
        _cancelToken = std::make_shared<CancelToken>();
        co_await client->send(_device, _files, hooks.onProgress, _cancelToken, hooks.onAccepted);
        if (hooks.progress)
            hooks.progress->flush();
        record->ended(TransferStatus::completed);
        if (current())
            Q_EMIT self->succeeded(l->sendSuccess());
    } catch (const SendCancelled &) {
        // Leaving the page or the cancel button; the latter already said so.
        record->ended(TransferStatus::cancelled);
    } catch (const SendRejected &) {
        record->ended(TransferStatus::rejected);
        if (current())
            self->_setError(l->sendRejected());
    } catch (...) {
        record->ended(TransferStatus::failed);
        if (current())
            self->_setError(failureText(*l, std::current_exception()));
    }
    if (current())
        self->_setStage(Idle);
}

qint64 SendController::doneBytes() const { return _progress ? _progress->doneBytes() : 0; }
qint64 SendController::acceptedBytes() const { return _progress ? _progress->totalBytes() : 0; }
QString SendController::currentFile() const { return _progress ? _progress->currentName() : QString(); }
qint64 SendController::currentDone() const { return _progress ? _progress->currentDone() : 0; }
qint64 SendController::currentSize() const { return _progress ? _progress->currentSize() : 0; }

double SendController::bytesPerSecond() const
{
    return _progress ? _progress->bytesPerSecond().value_or(-1) : -1;
}

qint64 SendController::secondsLeft() const
{
    return _progress ? _progress->secondsLeft().value_or(-1) : -1;
}

void SendController::_setStage(Stage stage)
{
    if (_stage == stage)
        return;
    _stage = stage;
    Q_EMIT sendingChanged();
}

void SendController::_setNotice(const QString &notice)
{
    if (_notice == notice)
        return;
    _notice = notice;
    Q_EMIT noticeChanged();
}

void SendController::_setError(const QString &error)
{
    if (_error == error)
        return;
    _error = error;
    Q_EMIT errorChanged();
}

} // namespace lk
