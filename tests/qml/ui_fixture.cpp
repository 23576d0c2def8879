#include "ui_fixture.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/permissions.h"
#include "core/cancel_token.h"
#include "transfer/receive_server.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJSEngine>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace lk::test {

namespace {

// A wait that never ends: a provider computation parked on it stays loading.
QCoro::Task<void> forever()
{
    static const auto never = Completer<bool>::create();
    co_await never->wait();
}

// Keeps the server alive until it has stopped.
QCoro::Task<void> stopServer(std::shared_ptr<ReceiveServer> server)
{
    co_await server->stop();
}

} // namespace

UiFixture::UiFixture(QObject *parent) : QObject(parent)
{
    AppState::Options options;
    options.preferences = _preferences.get();
    options.systemLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
    _state = std::make_unique<AppState>(options);
    reset();
}

UiFixture::~UiFixture() = default;

void UiFixture::reset()
{
    setLanguage(QStringLiteral("en"));
    setIdentity(QStringLiteral("ready"), QStringLiteral("Test PC"));
    setReady(true);
    // No listener unless a test asks for one.
    _state->serverProvider.overrideWith([](ProviderRef) -> QCoro::Task<std::shared_ptr<ReceiveServer>> {
        co_return std::shared_ptr<ReceiveServer>();
    });
    setDevicesLoading();
    _state->transfersProvider.invalidate();
    for (const IncomingRequestPtr &r : std::as_const(_offers))
        r->completer()->complete(PrepareDecision::reject);
    _offers.clear();
    _tracked.clear();
    _state->incomingRequestsProvider.invalidate();
    RememberedDevices *remembered = _state->rememberedDevices();
    remembered->setChecking(false);
    for (const RememberedDevices::Entry &entry : QList<RememberedDevices::Entry>(remembered->list()))
        remembered->forget(entry.device.id);
    _state->networkSettings()->setInterfaces({});
    _state->networkSettings()->setVisible(true);
}

void UiFixture::setLanguage(const QString &code)
{
    _state->localeProvider.notifier()->choose(code);
}

void UiFixture::setIdentity(const QString &state, const QString &text)
{
    Preferences *prefs = _preferences.get();
    _state->identityProvider.overrideWith([state, text, prefs](ProviderRef) -> QCoro::Task<std::shared_ptr<Identity>> {
        if (state == QLatin1String("loading"))
            co_await forever();
        if (state == QLatin1String("error"))
            throw FileSystemError(text);
        co_return std::make_shared<Identity>(QStringLiteral("8f0e5c8e-0000-4000-8000-000000000001"), text, prefs);
    });
}

void UiFixture::setReady(bool ready)
{
    _state->readyProvider.overrideWith([ready](ProviderRef) { return ready; });
}

void UiFixture::setDevicesLoading()
{
    _devicesSink.reset();
    _state->devicesProvider.overrideWith([](ProviderRef, auto) -> QCoro::Task<void> { co_await forever(); });
}

QList<LkDevice> UiFixture::_devices(const QVariantList &devices)
{
    QList<LkDevice> list;
    int n = 0;
    for (const QVariant &entry : devices) {
        const QVariantMap m = entry.toMap();
        LkDevice d;
        ++n;
        d.id = m.value(QStringLiteral("id"), QStringLiteral("device-%1").arg(n)).toString();
        d.displayName = m.value(QStringLiteral("name")).toString();
        d.kind = deviceKindFromText(m.value(QStringLiteral("kind")).toString());
        d.address = m.value(QStringLiteral("address")).toString();
        d.port = m.value(QStringLiteral("port"), kDefaultPort).toInt();
        if (m.contains(QStringLiteral("platform")))
            d.platform = m.value(QStringLiteral("platform")).toString();
        list.append(d);
    }
    return list;
}

void UiFixture::setDevices(const QVariantList &devices)
{
    _devicesSink.reset();
    const QList<LkDevice> list = _devices(devices);
    _state->devicesProvider.overrideWith([list](ProviderRef, auto emit) -> QCoro::Task<void> {
        emit(list);
        co_return;
    });
}

void UiFixture::publishDevices(const QVariantList &devices)
{
    const QList<LkDevice> list = _devices(devices);
    if (_devicesSink && *_devicesSink) {
        (*_devicesSink)(list);
        return;
    }
    auto sink = std::make_shared<std::function<void(QList<LkDevice>)>>();
    _devicesSink = sink;
    _state->devicesProvider.overrideWith([sink, list](ProviderRef, auto emit) -> QCoro::Task<void> {
        *sink = emit;
        emit(list);
        co_await forever();
    });
}

void UiFixture::failDevices(const QString &kind, const QString &message, const QVariant &thenDevices)
{
    _devicesSink.reset();
    const bool permission = kind == QLatin1String("permission");
    const bool recovers = thenDevices.isValid() && !thenDevices.isNull();
    const QList<LkDevice> later = _devices(thenDevices.toList());
    auto runs = std::make_shared<int>(0);
    _state->devicesProvider.overrideWith([=](ProviderRef, auto emit) -> QCoro::Task<void> {
        if (recovers && (*runs)++ > 0) {
            emit(later);
            co_return;
        }
        if (permission)
            throw DiscoveryPermissionDenied();
        throw Error(message);
    });
}

QVariant UiFixture::device(const QString &name, const QString &address, int port, const QString &kind)
{
    LkDevice d;
    d.id = QStringLiteral("peer-") + name;
    d.displayName = name;
    d.kind = deviceKindFromText(kind);
    d.address = address;
    d.port = port;
    d.platform = QStringLiteral("windows");
    return QVariant::fromValue(d);
}

static QList<FileEntry> entries(const QVariantList &files)
{
    QList<FileEntry> list;
    for (const QVariant &entry : files) {
        const QVariantMap m = entry.toMap();
        list.append(FileEntry{newUuid(), m.value(QStringLiteral("name")).toString(),
                              m.value(QStringLiteral("size")).toLongLong(), std::nullopt, std::nullopt});
    }
    return list;
}

QObject *UiFixture::offer(const QString &sender, const QVariantList &files)
{
    LkDevice from;
    from.id = QStringLiteral("sender-") + sender;
    from.displayName = sender;
    from.kind = DeviceKind::desktop;
    from.address = QStringLiteral("127.0.0.1");
    IncomingRequestPtr request = _state->incomingRequestsProvider.notifier()->enqueue(from, entries(files));
    _offers.append(request);
    // The store owns it; a pointer returned to QML would otherwise become the engine's.
    QJSEngine::setObjectOwnership(request.get(), QJSEngine::CppOwnership);
    return request.get();
}

int UiFixture::decisionOf(QObject *request) const
{
    for (const IncomingRequestPtr &r : _offers) {
        if (r.get() == request) {
            const auto &value = r->completer()->value();
            return value ? int(*value) : -1;
        }
    }
    return -2;
}

void UiFixture::withdraw(QObject *request)
{
    for (const IncomingRequestPtr &r : std::as_const(_offers))
        if (r.get() == request)
            _state->incomingRequestsProvider.notifier()->withdraw(r);
}

QObject *UiFixture::offerMany(const QString &sender, int count)
{
    LkDevice from;
    from.id = QStringLiteral("sender-") + sender;
    from.displayName = sender;
    from.kind = DeviceKind::desktop;
    from.address = QStringLiteral("127.0.0.1");
    QList<FileEntry> files;
    files.reserve(count);
    for (int i = 0; i < count; ++i)
        files.append(FileEntry{newUuid(), QStringLiteral("file%1.txt").arg(i), i, std::nullopt, std::nullopt});
    IncomingRequestPtr request = _state->incomingRequestsProvider.notifier()->enqueue(from, files);
    QJSEngine::setObjectOwnership(request.get(), QJSEngine::CppOwnership);
    return request.get();
}

void UiFixture::track(QObject *object)
{
    _tracked.append(object);
}

int UiFixture::trackedAlive() const
{
    return int(std::count_if(_tracked.begin(), _tracked.end(), [](const QPointer<QObject> &o) { return !o.isNull(); }));
}

double UiFixture::residentBytes() const
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) : -1;
}

void UiFixture::upsertTransfer(const QVariantMap &m)
{
    TransferSession s;
    s.sessionId = m.value(QStringLiteral("id")).toString();
    s.peerId = QStringLiteral("peer");
    s.peerName = m.value(QStringLiteral("peer")).toString();
    s.files = entries(m.value(QStringLiteral("files")).toList());
    s.status = FileTransferStatus(m.value(QStringLiteral("status")).toInt());
    s.transferredBytes = m.value(QStringLiteral("transferred")).toLongLong();
    s.direction = m.value(QStringLiteral("outgoing")).toBool() ? TransferDirection::send : TransferDirection::receive;
    s.endedAtMs = m.value(QStringLiteral("endedAt")).toLongLong();
    s.bytesPerSecond = m.value(QStringLiteral("rate"), -1).toDouble();
    const QStringList saved = m.value(QStringLiteral("saved")).toStringList();
    for (qsizetype i = 0; i < saved.size() && i < s.files.size(); ++i)
        s.savedPaths.insert(s.files[i].id, saved[i]);
    _state->transfersProvider.notifier()->upsert(s);
}

void UiFixture::restoreManyTransfers(int count)
{
    QList<TransferSession> records;
    records.reserve(count);
    const qint64 newest = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        TransferSession s;
        s.sessionId = QStringLiteral("many-%1").arg(i);
        s.peerId = QStringLiteral("peer");
        s.peerName = QStringLiteral("Peer %1").arg(i % 7);
        const int files = i % 3 == 0 ? 1 : 3;
        for (int f = 0; f < files; ++f)
            s.files.append(FileEntry{newUuid(), QStringLiteral("file%1-%2.txt").arg(i).arg(f), 1000 + i, std::nullopt,
                                     std::nullopt});
        s.status = i % 5 == 4 ? FileTransferStatus::failed : FileTransferStatus::completed;
        s.direction = i % 2 ? TransferDirection::send : TransferDirection::receive;
        s.transferredBytes = s.status == FileTransferStatus::completed ? s.totalBytes() : 0;
        s.endedAtMs = newest - qint64(i) * 60'000;
        records.append(std::move(s));
    }
    _state->transfersProvider.notifier()->restore(std::move(records));
}

QString UiFixture::makeFile(const QString &name, qint64 size)
{
    const QString path = QDir(_files.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create %s", qPrintable(path));
    if (size > kSparseFrom) {
        file.resize(size); // zeros, on no disk space
        return path;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + name.size()) % 26);
    file.write(bytes);
    return path;
}

void UiFixture::removeFile(const QString &path)
{
    QFile::remove(path);
}

void UiFixture::useLoopbackServer()
{
    AppState *state = _state.get();
    SessionProgress *progress = &_progress;
    // A folder of its own for each server, so one test's files never show in another's.
    _receivedDir = QDir(_downloads.path()).filePath(QStringLiteral("run-%1").arg(++_runs));
    const QString downloads = _receivedDir;
    _state->serverProvider.overrideWith(
        [state, progress, downloads](ProviderRef ref) -> QCoro::Task<std::shared_ptr<ReceiveServer>> {
            std::shared_ptr<Identity> identity = co_await ref.watchFuture(state->identityProvider);
            ReceiveServer::Options options;
            options.preferredPort = 0;
            options.bindAddress = QHostAddress::LocalHost;
            options.downloadsDir = downloads;
            auto server = std::make_shared<ReceiveServer>(
                identity,
                [state](LkDevice device, QList<FileEntry> files,
                        std::shared_ptr<CancelToken> withdrawn) -> QCoro::Task<PrepareDecision> {
                    IncomingRequestsNotifier *requests = state->incomingRequestsProvider.notifier();
                    IncomingRequestPtr request = requests->enqueue(device, files);
                    QObject::connect(withdrawn.get(), &CancelToken::cancelled, requests,
                                     [requests, request] { requests->withdraw(request); });
                    co_return co_await request->completer()->wait();
                },
                [state, progress](const TransferSession &session) {
                    if (session.status != TransferStatus::inProgress)
                        progress->forget(session.sessionId);
                    state->transfersProvider.notifier()->upsert(session);
                },
                [state, progress](const QString &sessionId, const QString &fileId, qint64 fileBytes, qint64) {
                    state->transfersProvider.notifier()->updateProgress(
                        sessionId, progress->report(sessionId, fileId, fileBytes));
                },
                options);
            co_await server->start();
            ref.onDispose([server] { stopServer(server); });
            co_return server;
        });
}

int UiFixture::serverPort()
{
    const auto server = _state->serverProvider.valueOrNull();
    return server && *server ? (*server)->port() : 0;
}

QString UiFixture::receivedFile(const QString &name) const
{
    QFile file(QDir(_receivedDir).filePath(ReceiveServer::kSaveFolderName + QLatin1Char('/') + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

QStringList UiFixture::receivedEntries() const
{
    QStringList entries;
    QDirIterator it(QDir(_receivedDir).filePath(ReceiveServer::kSaveFolderName),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    return entries;
}

bool UiFixture::answerOffer(bool accept)
{
    IncomingRequestsNotifier *requests = _state->incomingRequestsProvider.notifier();
    const QList<IncomingRequestPtr> waiting = requests->state();
    if (waiting.isEmpty())
        return false;
    requests->resolve(waiting.first(), accept ? PrepareDecision::accept : PrepareDecision::reject);
    return true;
}

QString UiFixture::fileContents(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

int UiFixture::silentPeerPort()
{
    if (!_silentPeer) {
        _silentPeer = new QTcpServer(this);
        if (!_silentPeer->listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on loopback");
        // Accepted connections stay open and unanswered (children of the listener).
        connect(_silentPeer, &QTcpServer::newConnection, _silentPeer, [this] {
            while (QTcpSocket *socket = _silentPeer->nextPendingConnection())
                socket->setParent(_silentPeer);
        });
    }
    return _silentPeer->serverPort();
}

int UiFixture::pacedPeerPort(int bytesPerSecond)
{
    delete _pacedPeer;
    _pacedPeer = new QTcpServer(this);
    if (!_pacedPeer->listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on loopback");
    connect(_pacedPeer, &QTcpServer::newConnection, _pacedPeer, [this, bytesPerSecond] {
        while (QTcpSocket *socket = _pacedPeer->nextPendingConnection()) {
            socket->setParent(_pacedPeer);
            socket->setReadBufferSize(64 * 1024); // the sender feels the pace
            auto *pacer = new QTimer(socket);
            auto head = std::make_shared<QByteArray>();
            auto bodyLeft = std::make_shared<qint64>(-1);
            // A prepare request is answered as soon as its body is in; an upload body is
            // drained a tenth of the rate every 100 ms.
            connect(pacer, &QTimer::timeout, socket, [socket, head, bodyLeft, bytesPerSecond] {
                if (*bodyLeft < 0) {
                    head->append(socket->read(64 * 1024));
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qint64 length = 0;
                    for (const QByteArray &line : head->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (!head->startsWith("POST " + kPreparePath.toLatin1())) {
                        *bodyLeft = length - (head->size() - end - 4);
                        head->clear();
                        return;
                    }
                    if (head->size() - end - 4 < length)
                        return;
                    const auto offer = PrepareRequest::fromJsonText(head->mid(end + 4, length));
                    head->clear();
                    PrepareResponse answer;
                    answer.sessionId = newUuid();
                    if (offer)
                        for (const FileEntry &file : offer->files)
                            answer.fileTokens.append({file.id, newUuid()});
                    const QByteArray body = answer.toJson();
                    socket->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    return;
                }
                const qint64 take = qMin<qint64>(*bodyLeft, bytesPerSecond / 10);
                *bodyLeft -= socket->read(take).size();
                if (*bodyLeft == 0) {
                    *bodyLeft = -1;
                    socket->write("HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n");
                }
            });
            pacer->start(100);
        }
    });
    return _pacedPeer->serverPort();
}

int UiFixture::foreignServerPort()
{
    if (!_foreignServer) {
        _foreignServer = new QTcpServer(this);
        if (!_foreignServer->listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on loopback");
        connect(_foreignServer, &QTcpServer::newConnection, _foreignServer, [this] {
            while (QTcpSocket *socket = _foreignServer->nextPendingConnection()) {
                socket->setParent(_foreignServer);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 404 Not Found\r\ncontent-length: 9\r\nconnection: close\r\n\r\nnot found");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    return _foreignServer->serverPort();
}

void UiFixture::rememberDevice(const QString &name, const QString &address, int port, const QString &id)
{
    LkDevice device;
    device.id = id.isEmpty() ? QStringLiteral("8f0e5c8e-0000-4000-8000-000000000001") : id;
    device.displayName = name;
    device.kind = DeviceKind::desktop;
    device.address = address;
    device.port = port;
    device.platform = QStringLiteral("linux");
    _state->rememberedDevices()->remember(device);
}

int UiFixture::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on loopback");
    return probe.serverPort(); // closed again when `probe` goes
}

int UiFixture::silentPeerConnections() const
{
    if (!_silentPeer)
        return 0;
    int open = 0;
    for (QTcpSocket *socket : _silentPeer->findChildren<QTcpSocket *>())
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

QString UiFixture::screenshotDir() const
{
    const QString dir = QStringLiteral(LK_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace lk::test
