#pragma once
// This device's receive server: answers the info route, turns prepare requests into
// offers for the user, keeps the accepted sessions with their upload tokens, receives the
// uploads into the save folder and ends sessions on a cancel. It reports to the rest of
// the system only through the three callbacks it is given.
//
// Every session ends with a record that says so: completed, cancelled, or failed when an
// upload breaks off or when no upload moves for kIdleLimitMs (then the session is
// forgotten, and a late upload is refused as for an unknown session). An offer whose
// sender stops waiting is withdrawn; one still waiting when the server stops is declined.
#include "core/clock.h"
#include "core/identity.h"
#include "core/transfer_session.h"
#include "transfer/http/http_request.h"
#include "core/protocol.h"
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace lk {

class CancelToken;
class DiskWorker;
class InlineWrites;
namespace http {
class HttpServer;
}

struct ReceiveServerOptions {
    int preferredPort = kDefaultPort;
    QHostAddress bindAddress = QHostAddress::AnyIPv4;
    // The folder in which the save folder is made; empty: the platform's Downloads
    // folder (else the documents folder, else the temporary folder).
    QString downloadsDir;
    // When set, the save folder itself (created when missing), in place of the one above.
    QString saveDir;
    // When set (and saveDir is not), asked at every accepted offer for the folder the user
    // chose; an empty answer means the default above. A chosen folder is used as it is:
    // when it is missing or cannot be written the offer fails, and nothing is created or
    // written anywhere else.
    std::function<QString()> chosenSaveDir;
    // Whether the request log goes to standard output.
    bool requestLog = true;
    // Received bytes that may wait for the disk per upload before reading pauses.
    qsizetype maxPendingWriteBytes = 4 * 1024 * 1024;
    // Large bodies move from the socket to the file inside the kernel where the system
    // can; off, they are read and written as every small one is.
    bool moveBodiesInKernel = true;
    // Time for the idle limit of sessions; the system clock when null.
    Clock *clock = nullptr;
};

class ReceiveServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int port READ port NOTIFY portChanged)
public:
    // Asks for a decision on an offer. `withdrawn` is cancelled when the sender stops
    // waiting (it hung up, or the server stops); the callback should then end soon, and
    // whatever it answers is ignored.
    using RequestCallback = std::function<QCoro::Task<lk::PrepareDecision>(
        lk::LkDevice, QList<lk::FileEntry>, std::shared_ptr<lk::CancelToken> withdrawn)>;
    using SessionCallback = std::function<void(const lk::TransferSession &)>;
    using ProgressCallback = std::function<void(const QString &sessionId, const QString &fileId,
                                                qint64 fileBytes, qint64 fileSize)>;
    using Options = ReceiveServerOptions;

    static inline const QString kSaveFolderName = QStringLiteral("Larkspire Duzi");
    // The largest prepare body read; a larger one is refused before it is kept.
    static constexpr qint64 kMaxPrepareBodyBytes = 32 * 1024 * 1024;
    // A session with files still missing fails after this long without upload progress.
    static constexpr qint64 kIdleLimitMs = 60'000;
    // How often sessions are looked at for the idle limit.
    static constexpr int kIdleCheckMs = 1000;

    ReceiveServer(std::shared_ptr<Identity> identity, RequestCallback requestCallback,
                  SessionCallback sessionCallback, ProgressCallback progressCallback,
                  Options options = {}, QObject *parent = nullptr);
    ~ReceiveServer() override;

    // Listens on the preferred port, else on one the system picks; gives the port. A
    // running server just gives its port.
    QCoro::Task<int> start();
    // Declines every offer still waiting (its sender gets the 403 of a decline), forgets
    // the listener (port reads 0 at once), drops every connection, then every session.
    // No records are produced for what is dropped. Completes once the uploads it
    // cut off have removed their unfinished files (waiting at most kStopWaitMs).
    QCoro::Task<void> stop();
    static constexpr int kStopWaitMs = 2000;
    // The listening port; 0 when not listening.
    int port() const;

    // The save folder for a newly accepted offer, created when missing (a chosen one is
    // not). Throws FileSystemError when it cannot be created or used.
    QString saveDir() const;
    // The default save folder under `downloadsDir` (empty: the platform's), not created.
    static QString defaultSaveDir(const QString &downloadsDir = {});
    // What keeps files from being saved into a chosen folder.
    enum class FolderProblem { none, missing, notAFolder, notWritable };
    static FolderProblem folderProblem(const QString &path);
    // Open sessions (for tests and diagnostics).
    qsizetype sessionCount() const { return _sessions.size(); }
    bool hasSession(const QString &sessionId) const { return _sessions.contains(sessionId); }

Q_SIGNALS:
    void portChanged();
    // stop() has completed.
    void stopped();
    // Internal: an upload handler has finished, whatever its outcome.
    void _uploadEnded();

private:
    struct _RunningUpload;
    struct _PendingSession {
        LkDevice device;
        QList<FileEntry> files;
        // file id -> token, in offer order
        QList<std::pair<QString, QString>> tokens;
        // Each id's first entry in `files`, and for each entry where its id's token is in
        // `tokens`: lookups in large offers without a second table of strings.
        QHash<QString, qsizetype> entryById;
        QList<qsizetype> tokenAt;
        QString saveDir;
        QMap<QString, QString> savedPaths;
        // Monotonic time of the accept or of the latest upload progress.
        qint64 lastActivityMs = 0;
        // A failed record stands for it (an upload broke off); a new upload clears it.
        bool failedRecorded = false;
        // Uploads running for it, so that an expired session can end them.
        QHash<http::HttpRequest *, std::weak_ptr<http::HttpRequest>> uploads;
    };
    struct _WaitingOffer {
        http::HttpRequestPtr request;
        std::shared_ptr<CancelToken> withdrawn;
    };

    QCoro::Task<http::HttpResponse> _handleInfo(http::HttpRequestPtr request);
    QCoro::Task<http::HttpResponse> _handlePrepare(http::HttpRequestPtr request);
    QCoro::Task<http::HttpResponse> _handleUpload(http::HttpRequestPtr request);
    QCoro::Task<http::HttpResponse> _handleCancel(http::HttpRequestPtr request);
    void _declineWaitingOffers();
    // Fails and forgets every session idle for kIdleLimitMs.
    void _expireIdleSessions();
    void _sessionFailed(const QString &sessionId, const std::shared_ptr<_PendingSession> &session);
    qint64 _nowMs() const { return _clock->monotonicMs(); }
    static TransferSession _record(const LkDevice &sender, const QList<FileEntry> &files, const QString &sessionId,
                                   FileTransferStatus status, qint64 transferredBytes,
                                   const QMap<QString, QString> &savedPaths = {});

    std::shared_ptr<Identity> _identity;
    RequestCallback _requestCallback;
    SessionCallback _sessionCallback;
    ProgressCallback _progressCallback;
    Options _options;
    http::HttpServer *_http = nullptr;
    QHash<QString, std::shared_ptr<_PendingSession>> _sessions;
    // Offers whose senders wait for the user's decision.
    QHash<http::HttpRequest *, _WaitingOffer> _waitingOffers;
    Clock *_clock = nullptr;
    QTimer _idleCheck;
    std::shared_ptr<DiskWorker> _worker;
    std::shared_ptr<InlineWrites> _inlineWrites;
    // Moves on at every stop, so work that outlived a listener leaves no trace.
    quint64 _generation = 0;
    // Upload handlers that have not finished yet.
    int _runningUploads = 0;
};

// Equal texts, compared in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace lk
