#pragma once
// A real ReceiveServer on 127.0.0.1 with a temporary downloads folder, recording what it
// hands to its three callbacks. Offers are accepted, declined or held for the test to
// answer; a held offer that its sender withdraws ends as declined.
#include "core/completer.h"
#include "core/identity.h"
#include "core/transfer_session.h"
#include "http_test_client.h"
#include "core/cancel_token.h"
#include "transfer/receive_server.h"
#include <QTemporaryDir>
#include <memory>

namespace lk::test {

struct ProgressReport {
    QString sessionId;
    QString fileId;
    qint64 fileBytes = 0;
    qint64 fileSize = 0;
};

class ReceiveHarness {
public:
    enum class Mode { accept, reject, hold };

    // 127.0.0.1, a port the system picks.
    static ReceiveServer::Options loopbackOptions();
    // An empty downloadsDir is replaced by the harness's temporary folder.
    explicit ReceiveHarness(ReceiveServer::Options options = loopbackOptions(), bool start = true);
    ~ReceiveHarness();

    QString saveDir() const;
    QString url(const QString &path, const QString &query = {}) const;
    // The files in the save folder, sorted (hidden temporary files included).
    QStringList savedNames() const;

    // A prepare body offering `files` from a sender named `senderName`.
    static QByteArray offerJson(const QList<FileEntry> &files, const QString &senderId = QStringLiteral("sender-1"),
                                const QString &senderName = QStringLiteral("Sender"));
    // Posts an offer with curl; the harness's mode decides it.
    CurlResult prepare(const QList<FileEntry> &files);
    // Posts an accepted offer and reads the answer. Fails the test (throws) otherwise.
    PrepareResponse acceptedOffer(const QList<FileEntry> &files);
    // Uploads the file at `localPath` with curl.
    QStringList uploadArgs(const QString &sessionId, const QString &fileId, const QString &token,
                           const QString &localPath) const;
    CurlResult upload(const QString &sessionId, const QString &fileId, const QString &token, const QString &localPath);
    // A local file with the given content, in a scratch folder.
    QString scratchFile(const QString &name, const QByteArray &content);

    QTemporaryDir downloads;
    QTemporaryDir scratch;
    std::shared_ptr<Identity> identity;
    Mode mode = Mode::accept;
    QList<std::pair<LkDevice, QList<FileEntry>>> offers;
    QList<std::shared_ptr<Completer<PrepareDecision>>> held;
    // One per offer, cancelled when its sender stops waiting.
    QList<std::shared_ptr<CancelToken>> withdrawals;
    QList<TransferSession> records;
    QList<ProgressReport> progress;
    std::unique_ptr<ReceiveServer> server;
    int port = 0;

private:
    QCoro::Task<PrepareDecision> _decide(LkDevice device, QList<FileEntry> files,
                                         std::shared_ptr<CancelToken> withdrawn);
};

FileEntry fileEntry(const QString &id, const QString &name, qint64 size);

} // namespace lk::test
