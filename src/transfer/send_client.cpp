#include "transfer/send_client.h"
#include "core/identity.h"
#include "transfer/http_client/http_client.h"
#include <QFile>
#include <QHash>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace lk {

namespace {

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The size the file system reports for `path`; throws FileSystemError with its reason.
qint64 fileLength(const QString &path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(nativePath(path), error);
    if (error)
        throw FileSystemError(QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(error.message().c_str())));
    return qint64(size);
}

QString lastComponent(const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

HttpRequest requestTo(const LkDevice &device, const QString &path, QByteArray query = {})
{
    HttpRequest request;
    request.host = device.address;
    request.port = quint16(device.port);
    request.target = path.toLatin1();
    if (!query.isEmpty())
        request.target += '?' + query;
    return request;
}

} // namespace

QByteArray formEncode(const QString &value)
{
    return QUrl::toPercentEncoding(value, QByteArrayLiteral(" ")).replace(' ', '+');
}

SendClient::SendClient(std::shared_ptr<Identity> identity, Limits limits, QObject *parent)
    : QObject(parent), _identity(std::move(identity)), _limits(limits),
      _http(HttpClient::create(HttpLimits{limits.connect, limits.answer, limits.body, limits.fileBodiesInKernel}))
{
    if (!_identity)
        throw StateError(QStringLiteral("SendClient requested before identity loaded"));
}

SendClient::~SendClient() = default;

QCoro::Task<QList<FileEntry>> SendClient::_toEntries(QStringList files)
{
    QList<FileEntry> entries;
    entries.reserve(files.size());
    for (const QString &path : files) {
        FileEntry entry;
        entry.size = fileLength(path);
        entry.id = newUuid();
        entry.name = lastComponent(path);
        entry.localPath = path;
        entries.append(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<void> SendClient::cancelOnPeer(LkDevice device, QString sessionId)
{
    return _postCancel(_http, std::move(device), std::move(sessionId), _limits.cancelAnswer);
}

QCoro::Task<void> SendClient::_postCancel(std::shared_ptr<HttpClient> http, LkDevice device,
                                          QString sessionId, std::chrono::milliseconds answerLimit)
{
    HttpRequest request = requestTo(device, kCancelPath, "sessionId=" + formEncode(sessionId));
    request.answerLimit = answerLimit;
    try {
        co_await http->post(std::move(request), nullptr);
    } catch (...) {
        // Best effort: the send already ends as cancelled, whatever the peer says.
    }
}

QCoro::Task<void> SendClient::send(LkDevice device, QStringList files, ProgressCallback onProgress,
                                   std::shared_ptr<CancelToken> cancelToken, AcceptedCallback onAccepted)
{
    // Everything the send needs beyond this point is held here, not through `this`.
    const auto http = _http;
    const auto cancelAnswer = _limits.cancelAnswer;
    if (!cancelToken)
        cancelToken = std::make_shared<CancelToken>();

    const QList<FileEntry> entries = co_await _toEntries(files);

    PrepareRequest offer;
    offer.sender = json::parseObject(deviceInfoJson(*_identity, std::nullopt)).value_or(QJsonObject());
    offer.files = entries;
    HttpRequest prepare = requestTo(device, kPreparePath);
    prepare.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    prepare.body = offer.toJson();

    HttpResponse answer;
    bool cancelled = false;
    try {
        answer = co_await http->post(std::move(prepare), cancelToken);
    } catch (const HttpCancelled &) {
        cancelled = true;
    } catch (const HttpStatusError &error) {
        if (error.status() == 403)
            throw SendRejected();
        throw;
    }
    if (cancelled)
        throw SendCancelled(); // the peer has no session to cancel yet

    const auto document = json::parseObject(answer.body);
    if (!document)
        throw FormatError(QStringLiteral("the prepare answer is not a JSON object"));
    const PrepareResponse session = PrepareResponse::fromJson(*document);
    QHash<QString, QString> tokens;
    tokens.reserve(session.fileTokens.size());
    for (const auto &[fileId, token] : session.fileTokens)
        tokens.insert(fileId, token);
    if (onAccepted) {
        QList<FileEntry> accepted;
        for (const FileEntry &entry : entries)
            if (tokens.contains(entry.id))
                accepted.append(entry);
        onAccepted(session.sessionId, accepted);
    }

    for (const FileEntry &entry : entries) {
        const auto token = tokens.constFind(entry.id);
        if (token == tokens.constEnd())
            continue;
        if (cancelToken->isCancelled()) {
            cancelled = true;
            break;
        }
        const QString path = *entry.localPath;
        HttpRequest upload = requestTo(device, kUploadPath,
                                       "sessionId=" + formEncode(session.sessionId) + "&fileId=" + formEncode(entry.id)
                                           + "&token=" + formEncode(*token));
        upload.bodyFile = path;
        upload.bodyLength = -1; // its length when it is opened: one look at the file less
        upload.repeatable = true;
        upload.headers.append({QByteArrayLiteral("content-type"),
                               entry.mime ? entry.mime->toUtf8() : QByteArrayLiteral("application/octet-stream")});
        if (onProgress)
            upload.onProgress = [onProgress, id = entry.id](qint64 sent, qint64 total) { onProgress(id, sent, total); };
        try {
            co_await http->post(std::move(upload), cancelToken);
        } catch (const HttpCancelled &) {
            cancelled = true;
        }
        if (cancelled)
            break;
    }
    if (cancelled) {
        co_await _postCancel(http, device, session.sessionId, cancelAnswer);
        throw SendCancelled();
    }
}

} // namespace lk
