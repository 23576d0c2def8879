#include "ui_fixture.h"
#include "core/completer.h"
#include "core/errors.h"
#include <QDir>
#include <QFile>
#include <QJSEngine>

namespace lk::test {

namespace {

// Stand-in for the refused discovery permission until the discovery code provides its
// own type; screens recognise the failure by this class name.
class DiscoveryPermissionDenied : public Error {
public:
    DiscoveryPermissionDenied() : Error(QStringLiteral("Nearby device permission denied")) {}
};

// A wait that never ends: a provider computation parked on it stays loading.
QCoro::Task<void> forever()
{
    static const auto never = Completer<bool>::create();
    co_await never->wait();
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
    _state->serverProvider.overrideWith([](ProviderRef) -> QCoro::Task<std::shared_ptr<QObject>> {
        co_return std::make_shared<QObject>();
    });
    setDevicesLoading();
    _state->transfersProvider.invalidate();
    for (const IncomingRequestPtr &r : std::as_const(_offers))
        r->completer()->complete(PrepareDecision::reject);
    _offers.clear();
    _state->incomingRequestsProvider.invalidate();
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
    _state->devicesProvider.overrideWith([](ProviderRef, auto) -> QCoro::Task<void> { co_await forever(); });
}

void UiFixture::setDevices(const QVariantList &devices)
{
    QList<LkDevice> list;
    int n = 0;
    for (const QVariant &entry : devices) {
        const QVariantMap m = entry.toMap();
        LkDevice d;
        d.id = QStringLiteral("device-%1").arg(++n);
        d.displayName = m.value(QStringLiteral("name")).toString();
        d.kind = deviceKindFromText(m.value(QStringLiteral("kind")).toString());
        d.address = m.value(QStringLiteral("address")).toString();
        d.port = kDefaultPort;
        if (m.contains(QStringLiteral("platform")))
            d.platform = m.value(QStringLiteral("platform")).toString();
        list.append(d);
    }
    _state->devicesProvider.overrideWith([list](ProviderRef, auto emit) -> QCoro::Task<void> {
        emit(list);
        co_return;
    });
}

void UiFixture::failDevices(const QString &kind, const QString &message)
{
    const bool permission = kind == QLatin1String("permission");
    _state->devicesProvider.overrideWith([permission, message](ProviderRef, auto) -> QCoro::Task<void> {
        if (permission)
            throw DiscoveryPermissionDenied();
        throw Error(message);
        co_return;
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

void UiFixture::upsertTransfer(const QVariantMap &m)
{
    TransferSession s;
    s.sessionId = m.value(QStringLiteral("id")).toString();
    s.peerId = QStringLiteral("peer");
    s.peerName = m.value(QStringLiteral("peer")).toString();
    s.files = entries(m.value(QStringLiteral("files")).toList());
    s.status = FileTransferStatus(m.value(QStringLiteral("status")).toInt());
    s.transferredBytes = m.value(QStringLiteral("transferred")).toLongLong();
    _state->transfersProvider.notifier()->upsert(s);
}

QString UiFixture::makeFile(const QString &name, qint64 size)
{
    const QString path = QDir(_files.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot create %s", qPrintable(path));
    file.resize(size);
    return path;
}

void UiFixture::removeFile(const QString &path)
{
    QFile::remove(path);
}

QString UiFixture::screenshotDir() const
{
    const QString dir = QStringLiteral(LK_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace lk::test
