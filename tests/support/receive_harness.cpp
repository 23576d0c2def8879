#include "receive_harness.h"
#include "test_support.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <stdexcept>

namespace lk::test {

FileEntry fileEntry(const QString &id, const QString &name, qint64 size)
{
    FileEntry entry;
    entry.id = id;
    entry.name = name;
    entry.size = size;
    return entry;
}

ReceiveServer::Options ReceiveHarness::loopbackOptions()
{
    ReceiveServer::Options options;
    options.preferredPort = 0;
    options.bindAddress = QHostAddress::LocalHost;
    return options;
}

ReceiveHarness::ReceiveHarness(ReceiveServer::Options options, bool start)
    : identity(std::make_shared<Identity>(QStringLiteral("receiver-id"), QStringLiteral("Receiver"), nullptr))
{
    if (options.downloadsDir.isEmpty())
        options.downloadsDir = downloads.path();
    server = std::make_unique<ReceiveServer>(
        identity,
        [this](LkDevice device, QList<FileEntry> files, std::shared_ptr<CancelToken> withdrawn) {
            return _decide(std::move(device), std::move(files), std::move(withdrawn));
        },
        [this](const TransferSession &session) { records.append(session); },
        [this](const QString &sessionId, const QString &fileId, qint64 bytes, qint64 size) {
            progress.append({sessionId, fileId, bytes, size});
        },
        options);
    if (start)
        port = await(server->start());
}

ReceiveHarness::~ReceiveHarness()
{
    for (const auto &completer : held)
        completer->complete(PrepareDecision::reject);
}

QCoro::Task<PrepareDecision> ReceiveHarness::_decide(LkDevice device, QList<FileEntry> files,
                                                    std::shared_ptr<CancelToken> withdrawn)
{
    offers.append({device, files});
    withdrawals.append(withdrawn);
    if (mode == Mode::hold) {
        auto completer = Completer<PrepareDecision>::create();
        held.append(completer);
        QObject::connect(withdrawn.get(), &CancelToken::cancelled, [completer] {
            completer->complete(PrepareDecision::reject);
        });
        co_return co_await completer->wait();
    }
    co_return mode == Mode::accept ? PrepareDecision::accept : PrepareDecision::reject;
}

QString ReceiveHarness::saveDir() const
{
    return downloads.path() + QStringLiteral("/Larkspire Duzi");
}

QString ReceiveHarness::url(const QString &path, const QString &query) const
{
    QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    if (!query.isEmpty())
        url += QLatin1Char('?') + query;
    return url;
}

QStringList ReceiveHarness::savedNames() const
{
    QStringList names = QDir(saveDir()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray ReceiveHarness::offerJson(const QList<FileEntry> &files, const QString &senderId, const QString &senderName)
{
    PrepareRequest request;
    request.sender = QJsonObject{{QStringLiteral("id"), senderId},
                                 {QStringLiteral("displayName"), senderName},
                                 {QStringLiteral("kind"), QStringLiteral("desktop")},
                                 {QStringLiteral("platform"), QStringLiteral("windows")},
                                 {QStringLiteral("protocolVersion"), 1}};
    request.files = files;
    return request.toJson();
}

CurlResult ReceiveHarness::prepare(const QList<FileEntry> &files)
{
    return curl({QStringLiteral("-H"), QStringLiteral("content-type: application/json"), QStringLiteral("--data-binary"),
                 QString::fromUtf8(offerJson(files)), url(kPreparePath)});
}

PrepareResponse ReceiveHarness::acceptedOffer(const QList<FileEntry> &files)
{
    const CurlResult result = prepare(files);
    if (result.reply().status != 200)
        throw std::runtime_error("offer not accepted: " + result.reply().body.toStdString());
    const auto document = json::parseObject(result.reply().body);
    if (!document)
        throw std::runtime_error("prepare answer is not a JSON object");
    return PrepareResponse::fromJson(*document);
}

QStringList ReceiveHarness::uploadArgs(const QString &sessionId, const QString &fileId, const QString &token,
                                       const QString &localPath) const
{
    const QString query = QStringLiteral("sessionId=%1&fileId=%2&token=%3")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(sessionId)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(fileId)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(token)));
    return {QStringLiteral("-H"), QStringLiteral("content-type: application/octet-stream"),
            QStringLiteral("--data-binary"), QLatin1Char('@') + localPath, url(kUploadPath, query)};
}

CurlResult ReceiveHarness::upload(const QString &sessionId, const QString &fileId, const QString &token,
                                  const QString &localPath)
{
    return curl(uploadArgs(sessionId, fileId, token, localPath));
}

QString ReceiveHarness::scratchFile(const QString &name, const QByteArray &content)
{
    const QString path = scratch.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write scratch file");
    return path;
}

} // namespace lk::test
