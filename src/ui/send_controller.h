#pragma once
// The send page's state and its one send at a time: the picked files (no path twice),
// whether a send runs, and the failure text to show. The page binds to it; a send whose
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
public:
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
    bool sending() const { return _sending; }
    QString error() const { return _error; }
    qint64 totalBytes() const;

    // Appends each local file not yet listed (same path text), in order; other URLs and
    // folders are skipped. Nothing changes while a send runs.
    Q_INVOKABLE void add(const QList<QUrl> &urls);
    Q_INVOKABLE void addPaths(const QStringList &paths);
    // Removes exactly the file at `index`; nothing changes while a send runs.
    Q_INVOKABLE void remove(int index);
    // Starts a send unless there is no file or one is running.
    Q_INVOKABLE void start();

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
    // The send went through; `message` is the text to tell the user.
    void succeeded(const QString &message);

private:
    QCoro::Task<void> _run();
    void _setSending(bool sending);
    void _setError(const QString &error);

    LkDevice _device;
    AppState *_state = nullptr;
    bool _shown = true;
    QStringList _files;
    bool _sending = false;
    QString _error;
    std::shared_ptr<CancelToken> _cancelToken;
};

} // namespace lk
