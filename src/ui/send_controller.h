#pragma once
// The send page's state and its one send at a time: the picked files (no path twice),
// whether a send runs and at which stage, its progress, and the failure or notice to show. The page binds to it; a send whose
// page has gone away is cancelled and changes nothing.
#include "core/protocol.h"
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqml.h>
#include <memory>
#include <qcorotask.h>

namespace lk {

class AppState;
class CancelToken;
class OutgoingProgress;

class SendController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lk::LkDevice device READ device WRITE setDevice NOTIFY deviceChanged)
    // The app state whose send client sends; the QML singleton when not set.
    Q_PROPERTY(lk::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // False once the page is no longer shown: a finishing send then leaves it alone.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The sum of the files' sizes as the file system reports them on each read.
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY filesChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY sendingChanged)
    // A neutral word about the last send ("Cancelled"); empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The running send's figures, updated a few times a second at most. Bytes are those of
    // the files the peer accepted; rate and time left are -1 until known.
    Q_PROPERTY(qint64 doneBytes READ doneBytes NOTIFY progressChanged)
    Q_PROPERTY(qint64 acceptedBytes READ acceptedBytes NOTIFY progressChanged)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY progressChanged)
    Q_PROPERTY(qint64 currentDone READ currentDone NOTIFY progressChanged)
    Q_PROPERTY(qint64 currentSize READ currentSize NOTIFY progressChanged)
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY progressChanged)
    Q_PROPERTY(qint64 secondsLeft READ secondsLeft NOTIFY progressChanged)
public:
    enum Stage { Idle, Waiting, Sending };
    Q_ENUM(Stage)

    explicit SendController(QObject *parent = nullptr);
    // Leaving the page cancels the send it started.
    ~SendController() override;

    LkDevice device() const { return _device; }
    void setDevice(const LkDevice &device);
    AppState *appState() const;
    void setAppState(AppState *state);
    bool shown() const { return _shown; }
    void setShown(bool shown);
    QStringList files() const { return _files; }
    bool sending() const { return _stage != Idle; }
    Stage stage() const { return _stage; }
    QString error() const { return _error; }
    QString notice() const { return _notice; }
    qint64 totalBytes() const;
    qint64 doneBytes() const;
    qint64 acceptedBytes() const;
    QString currentFile() const;
    qint64 currentDone() const;
    qint64 currentSize() const;
    double bytesPerSecond() const;
    qint64 secondsLeft() const;

    // Appends each local file not yet listed (same path text), in order; other URLs and
    // folders are skipped. Nothing changes while a send runs.
    Q_INVOKABLE void add(const QList<QUrl> &urls);
    Q_INVOKABLE void addPaths(const QStringList &paths);
    // Removes exactly the file at `index`; nothing changes while a send runs.
    Q_INVOKABLE void remove(int index);
    // Starts a send unless there is no file or one is running.
    Q_INVOKABLE void start();
    // Stops the running send at once (the peer is told) and returns to idle with the files
    // still listed and the notice "Cancelled".
    Q_INVOKABLE void cancel();

    // The file's current size (0 when it cannot be read) and its name.
    Q_INVOKABLE static qint64 sizeOf(const QString &path);
    Q_INVOKABLE static QString nameOf(const QString &path);

Q_SIGNALS:
    void deviceChanged();
    void appStateChanged();
    void shownChanged();
    void filesChanged();
    void sendingChanged();
    void errorChanged();
    void noticeChanged();
    void progressChanged();
    // The send went through; `message` is the text to tell the user.
    void succeeded(const QString &message);

private:
    struct Hooks;
    // The run's record in the transfers store and the send client's callbacks; made outside
    // the coroutine, whose lambda temporaries the compiler does not always destroy once.
    Hooks _makeHooks(AppState *state, int run);
    QCoro::Task<void> _send();
    void _setStage(Stage stage);
    void _setError(const QString &error);
    void _setNotice(const QString &notice);

    LkDevice _device;
    AppState *_state = nullptr;
    bool _shown = true;
    QStringList _files;
    Stage _stage = Idle;
    QString _error;
    QString _notice;
    std::shared_ptr<CancelToken> _cancelToken;
    OutgoingProgress *_progress = nullptr;
    // Each send's number: a send that ended or was cancelled leaves a later one alone.
    int _run = 0;
};

} // namespace lk
