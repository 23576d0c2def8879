#pragma once
// Drives the real AppState behind the screens for QML tests and screenshots: providers are
// overridden with fixed computations (an identity, a device list, a failure), the stores
// are fed records and offers, and files to send are made in a temporary folder.
#include "transfer/incoming_request.h"
#include "transfer/session_progress.h"
#include "app_state/app_state.h"
#include "test_support.h"
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace lk::test {

class UiFixture : public QObject {
    Q_OBJECT
public:
    explicit UiFixture(QObject *parent = nullptr);
    ~UiFixture() override;

    AppState &state() { return *_state; }

    // Back to a known state: English, identity "Test PC" loaded, ready, no peers found
    // yet (loading), no transfers and no offers.
    Q_INVOKABLE void reset();
    // "en", "zh", or "" for the system's language (English here).
    Q_INVOKABLE void setLanguage(const QString &code);

    // state: "ready" (with `text` as display name), "loading", or "error" (with `text`).
    Q_INVOKABLE void setIdentity(const QString &state, const QString &text = {});
    Q_INVOKABLE void setReady(bool ready);

    Q_INVOKABLE void setDevicesLoading();
    // Each entry: {name, kind ("mobile"/"desktop"/"unknown"), address, platform?}.
    Q_INVOKABLE void setDevices(const QVariantList &devices);
    // Publishes `devices` as a running discovery does when a peer comes or goes: the first
    // call starts it, later ones hand it a new list without a reload.
    Q_INVOKABLE void publishDevices(const QVariantList &devices);
    // kind "permission" fails as a refused discovery permission, anything else as a
    // plain failure with `message`.
    // With `thenDevices`, only the first run fails and later runs (a retry) find those.
    Q_INVOKABLE void failDevices(const QString &kind, const QString &message = {},
                                 const QVariant &thenDevices = {});
    // A peer record as the screens receive it.
    Q_INVOKABLE QVariant device(const QString &name, const QString &address = QStringLiteral("127.0.0.1"),
                                int port = 1, const QString &kind = QStringLiteral("desktop"));

    // Queues an offer from `sender` of files [{name, size}]; returns the request.
    Q_INVOKABLE QObject *offer(const QString &sender, const QVariantList &files);
    // -1 while unanswered, 0 accepted, 1 rejected.
    Q_INVOKABLE int decisionOf(QObject *request) const;
    // The sender of an offer from offer() stops waiting.
    Q_INVOKABLE void withdraw(QObject *request);
    // Queues an offer of `count` files ("file<i>.txt", i bytes) that, as in the application,
    // only the store holds: it is freed once answered.
    Q_INVOKABLE QObject *offerMany(const QString &sender, int count);
    // Follows `object` until it is destroyed; trackedAlive() counts the followed objects
    // still alive.
    Q_INVOKABLE void track(QObject *object);
    Q_INVOKABLE int trackedAlive() const;
    // The resident set size of this process, in bytes.
    Q_INVOKABLE double residentBytes() const;

    // {id, peer, files: [{name, size}], status (index), transferred, outgoing?, endedAt?
    // (ms; the store's clock when finished without one), rate? (bytes/s), saved? (a path
    // per file, in order)}
    Q_INVOKABLE void upsertTransfer(const QVariantMap &session);
    // Replaces the records with `count` finished ones ("many-<i>", newest first, received
    // and sent in turn, most of several files), as a long history restored at start.
    Q_INVOKABLE void restoreManyTransfers(int count);

    // A file of `size` bytes in a temporary folder; returns its path. Above kSparseFrom
    // bytes it is all zeros and sparse, so a test can send gigabytes without writing them.
    static constexpr qint64 kSparseFrom = 256 * 1024 * 1024;
    Q_INVOKABLE QString makeFile(const QString &name, qint64 size);
    Q_INVOKABLE void removeFile(const QString &path);
    // From now on the server provider runs a real receive server on 127.0.0.1 (a port
    // the system picks), reporting into the app state's stores and saving into a
    // temporary folder.
    Q_INVOKABLE void useLoopbackServer();
    // The running server's port, 0 while none runs.
    Q_INVOKABLE int serverPort();
    // The text of the received file `name`, or empty when there is none.
    Q_INVOKABLE QString receivedFile(const QString &name) const;
    // Every file and folder left under the loopback server's save folder, hidden ones too.
    Q_INVOKABLE QStringList receivedEntries() const;
    // Answers the oldest offer waiting (accept or decline); false when none waits.
    Q_INVOKABLE bool answerOffer(bool accept);
    // The text of the file at `path`, as the sender's side has it.
    Q_INVOKABLE QString fileContents(const QString &path) const;
    // A loopback port whose listener takes connections and never answers: a peer whose
    // user has not decided yet, as far as a sender can tell.
    Q_INVOKABLE int silentPeerPort();
    // A loopback peer that accepts every offer at once, then reads upload bodies at about
    // `bytesPerSecond`: a send that stays in progress long enough to be looked at.
    Q_INVOKABLE int pacedPeerPort(int bytesPerSecond);
    // A loopback port nothing listens on.
    Q_INVOKABLE int closedPort();
    // Connections the silent peer holds open right now.
    Q_INVOKABLE int silentPeerConnections() const;
    // Where the screenshot test writes its pictures (created on first use).
    Q_INVOKABLE QString screenshotDir() const;

    // Reaching peers by address.
    // A loopback port whose listener answers every request with 404: not one of ours.
    Q_INVOKABLE int foreignServerPort();
    // Remembers a device reached by address; an empty id is this device's own (so a
    // check against the loopback server finds it).
    Q_INVOKABLE void rememberDevice(const QString &name, const QString &address, int port, const QString &id = {});

private:
    static QList<LkDevice> _devices(const QVariantList &devices);
    // The running discovery's sink while publishDevices drives it.
    std::shared_ptr<std::function<void(QList<LkDevice>)>> _devicesSink;
    TempPreferences _preferences;
    QTemporaryDir _files;
    std::unique_ptr<AppState> _state;
    QList<IncomingRequestPtr> _offers;
    QList<QPointer<QObject>> _tracked;
    QTcpServer *_silentPeer = nullptr;
    QTcpServer *_pacedPeer = nullptr;
    QTcpServer *_foreignServer = nullptr;
    QTemporaryDir _downloads;
    QString _receivedDir;
    int _runs = 0;
    SessionProgress _progress;
};

} // namespace lk::test
