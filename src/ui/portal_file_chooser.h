#pragma once
// Asks the XDG desktop portal's FileChooser for files to open: the desktop's own dialog on
// GNOME and Plasma, and the only one inside a sandbox. The portal answers a call with a
// request object and later emits Response on it, so the answer arrives as a signal. One
// request at a time; a second open() while one runs is ignored.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace lk {

class PortalFileChooser : public QObject {
    Q_OBJECT
public:
    // The portal on `bus` (the session bus unless a test gives a private one).
    explicit PortalFileChooser(QObject *parent = nullptr);
    explicit PortalFileChooser(const QDBusConnection &bus, QObject *parent = nullptr);

    // `parentWindow` in the portal's form ("x11:<hex id>", or empty); `startFolder` a
    // local folder, or empty to let the desktop choose. Several files can be chosen; with
    // `folder`, one folder instead.
    void openFiles(const QString &parentWindow, const QString &title, const QString &startFolder,
                   bool folder = false);
    bool busy() const { return !_requestPath.isEmpty(); }

    // How long the portal may take to take the request (not the user to answer it).
    static constexpr int kCallTimeoutMs = 5000;

Q_SIGNALS:
    void picked(const QList<QUrl> &files);
    void cancelled();
    // No portal answered, or it could not show its dialog: the caller shows its own.
    void unavailable(const QString &reason);

private Q_SLOTS:
    void _onResponse(uint response, const QVariantMap &results);

private:
    void _onCallFinished(QDBusPendingCallWatcher *watcher);
    void _listen(const QString &path);
    void _stopListening();
    void _fail(const QString &reason);

    QDBusConnection _bus;
    QString _requestPath;
};

} // namespace lk
