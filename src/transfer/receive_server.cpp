#include "transfer/receive_server.h"
#include "core/errors.h"
#include "core/cancel_token.h"
#include "transfer/disk_worker.h"
#include "transfer/file_placement.h"
#include "transfer/http/http_coroutine.h"
#include "transfer/http/http_server.h"
#include "transfer/upload_file.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <qcorosignal.h>
#include <vector>

namespace lk {

using http::HttpRequestPtr;
using http::HttpResponse;

namespace {

// The request body as UTF-8 JSON text, decoded with the character set its content type
// names (UTF-8 when none or an unknown one). Throws FormatError when the bytes are not
// valid text in that character set.
QByteArray bodyAsUtf8(const QByteArray &body, const QByteArray &charset)
{
    if (charset == "us-ascii" || charset == "ascii") {
        if (!http::isAscii(body))
            throw FormatError(QStringLiteral("request body is not valid ASCII"));
        return body;
    }
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding || *encoding == QStringConverter::System)
        encoding = QStringConverter::Utf8;
    QStringDecoder decoder(*encoding);
    const auto invalid = [&] {
        return FormatError(QStringLiteral("request body is not valid %1 text")
                               .arg(QString::fromLatin1(QStringConverter::nameForEncoding(*encoding))));
    };
    if (*encoding == QStringConverter::Utf8) {
        // Only checked: decoded a piece at a time into one small buffer, as a large offer's
        // body would take twice its size again as text.
        constexpr qsizetype kPiece = 64 * 1024;
        std::vector<QChar> buffer(size_t(decoder.requiredSpace(kPiece)));
        for (qsizetype at = 0; at < body.size() && !decoder.hasError(); at += kPiece)
            decoder.appendToBuffer(buffer.data(), QByteArrayView(body).sliced(at, qMin(kPiece, body.size() - at)));
        if (decoder.hasError())
            throw invalid();
        return body;
    }
    const QString text = decoder(body);
    if (decoder.hasError())
        throw invalid();
    return text.toUtf8();
}

} // namespace

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Walk the whole given text whatever it holds, so the time spent tells nothing about
    // how much of it was right.
    quint32 difference = quint32(a.size() != b.size());
    const qsizetype reference = a.size();
    for (qsizetype i = 0; i < b.size(); ++i) {
        const uchar expected = reference > 0 ? uchar(a[i < reference ? i : 0]) : 0;
        difference |= quint32(expected ^ uchar(b[i]));
    }
    return difference == 0 && reference > 0;
}

ReceiveServer::ReceiveServer(std::shared_ptr<Identity> identity, RequestCallback requestCallback,
                             SessionCallback sessionCallback, ProgressCallback progressCallback,
                             Options options, QObject *parent)
    : QObject(parent), _identity(std::move(identity)), _requestCallback(std::move(requestCallback)),
      _sessionCallback(std::move(sessionCallback)), _progressCallback(std::move(progressCallback)),
      _options(std::move(options)), _clock(_options.clock ? _options.clock : &SystemClock::instance()),
      _worker(std::make_shared<DiskWorker>()), _inlineWrites(std::make_shared<InlineWrites>(*_clock))
{
    _idleCheck.setInterval(kIdleCheckMs);
    connect(&_idleCheck, &QTimer::timeout, this, &ReceiveServer::_expireIdleSessions);
}

ReceiveServer::~ReceiveServer()
{
    ++_generation;
    _declineWaitingOffers();
    if (_http)
        _http->close();
}

int ReceiveServer::port() const
{
    return _http ? int(_http->port()) : 0;
}

QCoro::Task<int> ReceiveServer::start()
{
    if (_http)
        co_return port();
    http::HttpRouter router;
    router.add("GET", kInfoPath, http::coroutineRoute([this](HttpRequestPtr r) { return _handleInfo(std::move(r)); }));
    router.add("POST", kPreparePath,
               http::coroutineRoute([this](HttpRequestPtr r) { return _handlePrepare(std::move(r)); }));
    router.add("POST", kUploadPath,
               http::coroutineRoute([this](HttpRequestPtr r) { return _handleUpload(std::move(r)); }));
    router.add("POST", kCancelPath,
               http::coroutineRoute([this](HttpRequestPtr r) { return _handleCancel(std::move(r)); }));
    auto *server = new http::HttpServer(std::move(router), {}, this, *_clock);
    server->setRequestLogEnabled(_options.requestLog);
    bool listening = server->listen(_options.bindAddress, quint16(_options.preferredPort));
    if (!listening && _options.preferredPort != 0)
        listening = server->listen(_options.bindAddress, 0); // taken: let the system choose
    if (!listening) {
        const QString error = server->errorString();
        delete server;
        throw Error(QStringLiteral("cannot listen on %1: %2").arg(_options.bindAddress.toString(), error));
    }
    _http = server;
    // What an earlier run that crashed left half-written is of no use to anyone.
    try {
        removeDeadTemporaryFiles(saveDir());
    } catch (const std::exception &) {
        // A save folder that cannot be made is reported with the first upload.
    }
    Q_EMIT portChanged();
    co_return port();
}

// Counts an upload handler as running for as long as it lives.
struct ReceiveServer::_RunningUpload {
    explicit _RunningUpload(ReceiveServer *server) : server(server) { ++server->_runningUploads; }
    ~_RunningUpload()
    {
        if (server) {
            --server->_runningUploads;
            Q_EMIT server->_uploadEnded();
        }
    }
    _RunningUpload(const _RunningUpload &) = delete;
    _RunningUpload &operator=(const _RunningUpload &) = delete;
    QPointer<ReceiveServer> server;
};

void ReceiveServer::_declineWaitingOffers()
{
    // Answered here rather than left to the decisions: the connections close right after.
    const auto waiting = std::exchange(_waitingOffers, {});
    for (const _WaitingOffer &offer : waiting) {
        offer.request->respond(HttpResponse::text(403, QByteArrayLiteral("rejected")));
        offer.withdrawn->cancel();
    }
}

QCoro::Task<void> ReceiveServer::stop()
{
    ++_generation;
    _declineWaitingOffers();
    if (http::HttpServer *server = std::exchange(_http, nullptr)) {
        Q_EMIT portChanged();
        server->close();
        server->deleteLater();
    }
    _sessions.clear();
    _idleCheck.stop();
    // The uploads just cut off learn of it on their next turn and hand their unfinished
    // files to the disk thread for removal; a process that ends right after stop() must
    // not leave those behind.
    // Real time, not the clock's: how long quitting may take, which a stopped test clock
    // must not stretch.
    QPointer<ReceiveServer> self(this);
    QElapsedTimer waited;
    waited.start();
    while (self && self->_runningUploads > 0 && waited.elapsed() < kStopWaitMs) {
        auto ended = qCoro(this, &ReceiveServer::_uploadEnded, std::chrono::milliseconds(kStopWaitMs - waited.elapsed()));
        co_await std::move(ended);
    }
    if (!self)
        co_return;
    WorkerCall<bool> drained(_worker, [] { return true; }); // jobs run in order
    co_await drained;
    if (self)
        Q_EMIT stopped();
}

QString ReceiveServer::defaultSaveDir(const QString &downloadsDir)
{
    QString base = downloadsDir;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).absoluteFilePath(kSaveFolderName);
}

ReceiveServer::FolderProblem ReceiveServer::folderProblem(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return FolderProblem::missing;
    if (!info.isDir())
        return FolderProblem::notAFolder;
    if (!info.isWritable())
        return FolderProblem::notWritable;
    return FolderProblem::none;
}

QString ReceiveServer::saveDir() const
{
    if (!_options.saveDir.isEmpty()) {
        if (!QDir().mkpath(_options.saveDir))
            throw FileSystemError(QStringLiteral("cannot create the folder %1").arg(_options.saveDir));
        return QDir(_options.saveDir).absolutePath();
    }
    if (_options.chosenSaveDir) {
        const QString chosen = _options.chosenSaveDir();
        if (!chosen.isEmpty()) {
            // The user picked this one: making it anew, or saving elsewhere, would put
            // files where nobody looks for them.
            switch (folderProblem(chosen)) {
            case FolderProblem::none:
                return QDir(chosen).absolutePath();
            case FolderProblem::missing:
                throw FileSystemError(QStringLiteral("the chosen save folder %1 does not exist").arg(chosen));
            case FolderProblem::notAFolder:
                throw FileSystemError(QStringLiteral("the chosen save folder %1 is not a folder").arg(chosen));
            case FolderProblem::notWritable:
                throw FileSystemError(QStringLiteral("the chosen save folder %1 cannot be written").arg(chosen));
            }
        }
    }
    const QString folder = defaultSaveDir(_options.downloadsDir);
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("cannot create the folder %1").arg(folder));
    return folder;
}

void ReceiveServer::_sessionFailed(const QString &sessionId, const std::shared_ptr<_PendingSession> &session)
{
    // What stays is what was saved: the broken-off file is gone.
    qint64 saved = 0;
    for (const FileEntry &f : session->files)
        if (session->savedPaths.contains(f.id))
            saved += f.size;
    _sessionCallback(_record(session->device, session->files, sessionId, TransferStatus::failed, saved,
                             session->savedPaths));
}

void ReceiveServer::_expireIdleSessions()
{
    const qint64 now = _nowMs();
    QList<std::pair<QString, std::shared_ptr<_PendingSession>>> expired;
    for (auto it = _sessions.cbegin(); it != _sessions.cend(); ++it)
        if (now - it.value()->lastActivityMs >= kIdleLimitMs)
            expired.append({it.key(), it.value()});
    for (const auto &[id, session] : expired) {
        _sessions.remove(id);
        if (!session->failedRecorded)
            _sessionFailed(id, session);
        // A stalled upload of it is told as if the session were unknown; its connection
        // closes and its unfinished file goes.
        const auto uploads = session->uploads;
        for (const auto &weak : uploads)
            if (const http::HttpRequestPtr upload = weak.lock())
                upload->respond(HttpResponse::text(404, QByteArrayLiteral("unknown session")));
    }
    if (_sessions.isEmpty())
        _idleCheck.stop();
}

TransferSession ReceiveServer::_record(const LkDevice &sender, const QList<FileEntry> &files, const QString &sessionId,
                                       FileTransferStatus status, qint64 transferredBytes,
                                       const QMap<QString, QString> &savedPaths)
{
    TransferSession record;
    record.sessionId = sessionId;
    record.peerId = sender.id;
    record.peerName = sender.displayName;
    record.direction = TransferDirection::receive;
    record.files = files;
    record.status = status;
    record.transferredBytes = transferredBytes;
    record.savedPaths = savedPaths;
    return record;
}

QCoro::Task<HttpResponse> ReceiveServer::_handleInfo(HttpRequestPtr)
{
    co_return HttpResponse::json(200, deviceInfoJson(*_identity, port()));
}

QCoro::Task<HttpResponse> ReceiveServer::_handlePrepare(HttpRequestPtr request)
{
    QPointer<ReceiveServer> self(this);
    QByteArray body;
    try {
        body = co_await http::readWholeBody(request, kMaxPrepareBodyBytes);
    } catch (const http::PayloadTooLarge &) {
        co_return HttpResponse::text(413, QByteArrayLiteral("payload too large"));
    }
    if (!self)
        co_return HttpResponse::plain(500, QByteArrayLiteral("Internal Server Error"));

    PrepareRequest prepare;
    {
        // The body and its document go before the wait, not with the handler: for a large
        // offer they are several times its size.
        std::optional<PrepareRequest> read =
            PrepareRequest::fromJsonText(bodyAsUtf8(std::exchange(body, {}), request->contentCharset()));
        if (!read)
            co_return HttpResponse::text(400, QByteArrayLiteral("invalid json"));
        prepare = std::move(*read);
    }
    const LkDevice sender = LkDevice::fromInfoJson(prepare.sender, request->remoteAddressText());

    const quint64 generation = _generation;
    auto withdrawn = std::make_shared<CancelToken>();
    _waitingOffers.insert(request.get(), {request, withdrawn});
    request->setDisconnectListener([withdrawn] { withdrawn->cancel(); });
    PrepareDecision decision = PrepareDecision::reject;
    try {
        decision = co_await _requestCallback(sender, prepare.files, withdrawn);
    } catch (...) {
        if (self && self->_generation == generation)
            self->_waitingOffers.remove(request.get());
        throw;
    }
    if (!self || self->_generation != generation) // stopped meanwhile: it declined the offer
        co_return HttpResponse::plain(500, QByteArrayLiteral("Internal Server Error"));
    _waitingOffers.remove(request.get());
    // The sender is gone: nobody is left to answer, and nothing is recorded.
    if (withdrawn->isCancelled() || !request->isConnected())
        co_return HttpResponse::plain(500, QByteArrayLiteral("Internal Server Error"));

    if (decision != PrepareDecision::accept) {
        _sessionCallback(_record(sender, prepare.files, newUuid(), TransferStatus::rejected, 0));
        co_return HttpResponse::text(403, QByteArrayLiteral("rejected"));
    }

    auto session = std::make_shared<_PendingSession>();
    session->device = sender;
    session->files = prepare.files;
    const QString sessionId = newUuid();
    // Linear in the offer, one table lookup per entry: an offer of a hundred thousand files
    // is answered at once. Read through a const reference, so the shared list is not copied.
    const QList<FileEntry> &files = session->files;
    session->tokens.reserve(files.size());
    session->entryById.reserve(files.size());
    session->tokenAt.resize(files.size());
    const QList<QString> fresh = newUuids(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &id = files.at(i).id;
        const auto first = session->entryById.constFind(id);
        if (first == session->entryById.cend()) {
            session->entryById.insert(id, i);
            session->tokenAt[i] = session->tokens.size();
            session->tokens.append({id, fresh.at(i)});
        } else { // a repeated id keeps its place with the newer token
            session->tokenAt[i] = session->tokenAt.at(*first);
            session->tokens[session->tokenAt.at(i)].second = fresh.at(i);
        }
    }
    session->saveDir = saveDir();
    session->lastActivityMs = _nowMs();
    if (prepare.files.isEmpty()) {
        // Nothing to wait for: done at once.
        _sessionCallback(_record(sender, prepare.files, sessionId, TransferStatus::completed, 0));
    } else {
        // Stored before the record and the answer, so an upload that follows finds it.
        _sessions.insert(sessionId, session);
        if (!_idleCheck.isActive())
            _idleCheck.start();
        _sessionCallback(_record(sender, prepare.files, sessionId, TransferStatus::inProgress, 0));
    }

    PrepareResponse response;
    response.sessionId = sessionId;
    response.fileTokens = session->tokens;
    co_return HttpResponse::json(200, response.toJson());
}

QCoro::Task<HttpResponse> ReceiveServer::_handleUpload(HttpRequestPtr request)
{
    QPointer<ReceiveServer> self(this);
    const std::optional<QString> sessionId = request->queryValue(QStringLiteral("sessionId"));
    const std::optional<QString> fileId = request->queryValue(QStringLiteral("fileId"));
    const std::optional<QString> token = request->queryValue(QStringLiteral("token"));
    if (!sessionId || !fileId || !token)
        co_return HttpResponse::text(400, QByteArrayLiteral("missing query params"));

    std::shared_ptr<_PendingSession> session = _sessions.value(*sessionId);
    if (session && _nowMs() - session->lastActivityMs >= kIdleLimitMs) {
        _expireIdleSessions(); // its time ran out before the timer looked
        session.reset();
    }
    if (!session)
        co_return HttpResponse::text(404, QByteArrayLiteral("unknown session"));

    const auto index = session->entryById.constFind(*fileId);
    const QByteArray expected = index != session->entryById.cend()
        ? session->tokens.at(session->tokenAt.at(*index)).second.toUtf8() : QByteArray();
    if (!constantTimeEquals(expected, token->toUtf8()))
        co_return HttpResponse::text(403, QByteArrayLiteral("bad token"));

    if (index == session->entryById.cend() || fileId->isEmpty())
        co_return HttpResponse::text(404, QByteArrayLiteral("unknown file"));
    const FileEntry *entry = &session->files[*index];
    const qint64 offeredSize = entry->size;

    const quint64 generation = _generation;
    session->lastActivityMs = _nowMs();
    if (std::exchange(session->failedRecorded, false)) // a retry: the session lives again
        _sessionCallback(_record(session->device, session->files, *sessionId, TransferStatus::inProgress, 0,
                                 session->savedPaths));
    session->uploads.insert(request.get(), request);
    const auto unregister = qScopeGuard([session, key = request.get()] { session->uploads.remove(key); });
    // A small file goes to disk directly while the disk worker is idle (InlineWrites).
    const std::optional<quint64> declared = request->contentLength();
    const bool small = declared && *declared <= quint64(InlineWrites::kMaxBodyBytes)
        && _inlineWrites->allowed(*_worker);
    // Declared before the file, so it counts the upload as running until the file has
    // been dealt with.
    const _RunningUpload running(this);
    UploadFile file(_worker, session->saveDir, reduceFileName(entry->name), _options.maxPendingWriteBytes,
                    small ? _inlineWrites : nullptr);
    file.open();

    // A large body goes from the socket to the file without passing through this process.
    if (!small && _options.moveBodiesInKernel)
        request->setBodyPipes(file.pipes());

    QString path;
    try {
        qint64 received = 0;
        while (std::optional<http::HttpRequest::BodyPiece> piece = co_await http::nextBodyPiece(request)) {
            if (!self)
                throw http::HttpBodyError(QStringLiteral("the server was closed"));
            const qint64 size = piece->size();
            auto handedOver = piece->inPipe ? file.writeFromPipe(piece->pipe, piece->inPipe) : file.write(std::move(piece->bytes));
            received += size;
            session->lastActivityMs = _nowMs();
            _progressCallback(*sessionId, *fileId, received, offeredSize);
            co_await handedOver; // waits only while the disk lags behind
        }
        path = co_await file.finish();
    } catch (const FileOpenError &) {
        throw; // not a write failure: the generic 500
    } catch (const FileCloseError &) {
        throw;
    } catch (const std::exception &error) {
        file.discard();
        // Unless the server stopped or the session ended meanwhile, the session cannot
        // complete now without a retry: say so rather than leave it looking busy.
        if (self && self->_generation == generation && self->_sessions.value(*sessionId) == session
            && !session->failedRecorded) {
            session->failedRecorded = true;
            _sessionFailed(*sessionId, session);
        }
        co_return HttpResponse::anyText(500, QStringLiteral("write failed: ") + errorText(error));
    }
    if (!self || self->_generation != generation)
        co_return HttpResponse::text(200, QByteArrayLiteral("ok"));

    session->savedPaths.insert(*fileId, path);
    if (session->savedPaths.size() == session->files.size()) {
        _sessionCallback(_record(session->device, session->files, *sessionId, TransferStatus::completed,
                                 totalSize(session->files),
                                 session->savedPaths));
        if (_sessions.value(*sessionId) == session)
            _sessions.remove(*sessionId);
        if (_sessions.isEmpty())
            _idleCheck.stop();
    }
    co_return HttpResponse::text(200, QByteArrayLiteral("ok"));
}

QCoro::Task<HttpResponse> ReceiveServer::_handleCancel(HttpRequestPtr request)
{
    const std::optional<QString> sessionId = request->queryValue(QStringLiteral("sessionId"));
    if (!sessionId)
        co_return HttpResponse::plain(400, QByteArrayLiteral("Bad Request"));
    if (const std::shared_ptr<_PendingSession> session = _sessions.take(*sessionId))
        _sessionCallback(_record(session->device, session->files, *sessionId, TransferStatus::cancelled, 0));
    co_return HttpResponse::text(200, QByteArrayLiteral("ok"));
}

} // namespace lk
