#pragma once
// The sending side of a transfer: offers local files to a peer, waits for its user's
// decision, then uploads every accepted file in its own request, one after another,
// reporting progress per file. A decline and a cancel end it with their own failure
// types; a cancel after the peer opened a session is also told to the peer.
//
// The HTTP work is done by HttpClient (our own small HTTP/1.1 client on QTcpSocket,
// see http_client.h for why not QNetworkAccessManager), one instance per SendClient,
// so consecutive requests to one peer share one kept-alive connection.
#include "core/errors.h"
#include "core/cancel_token.h"
#include "transfer/http_client/http_client_types.h"
#include "core/protocol.h"
#include <QList>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace lk {

class HttpClient;
class Identity;

class SendCancelled : public Error {
public:
    SendCancelled() : Error(QStringLiteral("send cancelled")) {}
};

class SendRejected : public Error {
public:
    SendRejected() : Error(QStringLiteral("recipient rejected the transfer")) {}
};

struct SendClientLimits {
    std::chrono::milliseconds connect{5000};
    // For an answer to begin (the prepare answer waits for the peer's user) and between
    // its received pieces.
    std::chrono::milliseconds answer{600000};
    // For sending one request body (one file).
    std::chrono::milliseconds body{3600000};
    // For the answer to the best-effort cancel request.
    std::chrono::milliseconds cancelAnswer{2000};
    // File bodies go from the file to the socket inside the kernel where the system can.
    bool fileBodiesInKernel = true;
};

class SendClient : public QObject {
    Q_OBJECT
public:
    using Limits = SendClientLimits;
    using ProgressCallback = std::function<void(const QString &fileId, qint64 sent, qint64 length)>;
    // The peer's user accepted: the session and the files it will take, in sending order.
    using AcceptedCallback = std::function<void(const QString &sessionId, const QList<FileEntry> &accepted)>;

    explicit SendClient(std::shared_ptr<Identity> identity, Limits limits = {}, QObject *parent = nullptr);
    ~SendClient() override;

    // Offers `files` to `device` and uploads the accepted ones. Fails with SendRejected,
    // SendCancelled, FileSystemError (a file vanished or could not be read), FormatError
    // (an invalid prepare answer), or the HTTP failure unchanged (HttpStatusError,
    // HttpConnectionError, HttpTimeoutError). A send keeps running if this object is
    // destroyed meanwhile.
    QCoro::Task<void> send(LkDevice device, QStringList files, ProgressCallback onProgress,
                           std::shared_ptr<CancelToken> cancelToken, AcceptedCallback onAccepted = {});

    // Tells the peer the session is cancelled; never fails.
    QCoro::Task<void> cancelOnPeer(LkDevice device, QString sessionId);

    const Limits &limits() const { return _limits; }

private:
    // One entry per file, in order: a fresh id, the last path component as name, the
    // size the file system reports now. Throws FileSystemError.
    static QCoro::Task<QList<FileEntry>> _toEntries(QStringList files);
    static QCoro::Task<void> _postCancel(std::shared_ptr<HttpClient> http, LkDevice device,
                                         QString sessionId, std::chrono::milliseconds answerLimit);

    std::shared_ptr<Identity> _identity;
    Limits _limits;
    std::shared_ptr<HttpClient> _http;
};

// "a b&c" -> "a+b%26c": UTF-8 percent-encoding with a space as "+".
QByteArray formEncode(const QString &value);

} // namespace lk
