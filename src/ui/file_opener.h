#pragma once
// Opens what a transfer left behind: a file (or a folder) in the application the system
// associates with it, and "Show in folder", which asks the desktop's file manager to show
// the file selected (org.freedesktop.FileManager1) and opens the folder when none answers.
// Tests give it a handler in place of the system's opener.
#include "core/transfer_session.h"
#include <QDBusConnection>
#include <QJSValue>
#include <QObject>
#include <QUrl>
#include <QtQml/qqml.h>
#include <functional>

namespace lk {

class FileOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A function(url) returning whether it was opened; when set, it is asked instead of the
    // system's opener (the file manager is still asked first by showInFolder).
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    using SystemOpener = std::function<bool(const QUrl &)>;
    // The session bus and the desktop's own opener.
    explicit FileOpener(QObject *parent = nullptr);
    FileOpener(QDBusConnection bus, SystemOpener system, QObject *parent = nullptr);

    QJSValue handler() const { return _handler; }
    void setHandler(const QJSValue &handler);

    Q_INVOKABLE bool exists(const QString &path) const;
    // What opening a received record opens: its one file, else the folder of its files;
    // empty when that is no longer there (or nothing was saved).
    Q_INVOKABLE QString openTarget(const lk::TransferSession &session) const;
    // The file a "Show in folder" selects: the record's first saved file still there.
    Q_INVOKABLE QString firstSaved(const lk::TransferSession &session) const;
    // Opens a file or folder with the default application; false when it is gone or the
    // system refused.
    Q_INVOKABLE bool open(const QString &path);
    // Asks the file manager to show `path` selected; when it cannot (no such service, an
    // error), opens the folder holding it. Ends with shownInFolder().
    Q_INVOKABLE void showInFolder(const QString &path);

Q_SIGNALS:
    void handlerChanged();
    // How the last showInFolder() ended: true when the file manager took it.
    void shownInFolder(bool byFileManager);

private:
    bool _openUrl(const QUrl &url);

    QDBusConnection _bus;
    SystemOpener _system;
    QJSValue _handler;
};

} // namespace lk
