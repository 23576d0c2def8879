#pragma once
// Chooses files to send with the best dialog the desktop offers: the portal's file chooser
// when a portal answers, otherwise the application's own dialog (the page shows it when
// asked to). Remembers the folder the user last picked from, so either dialog opens there;
// the home folder the first time.
#include "portal_file_chooser.h"
#include "app_state/app_state.h"
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqml.h>

namespace lk {

class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The app state whose preferences keep the last folder; the QML singleton when not set.
    Q_PROPERTY(lk::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // Where a dialog opens: the last folder picked from while it exists, else home.
    Q_PROPERTY(QUrl folder READ folder NOTIFY folderChanged)
    // A portal dialog is open.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Chooses one folder for received files instead of files to send: opens at the save
    // folder in use, and remembers nothing.
    Q_PROPERTY(bool selectFolder READ selectFolder WRITE setSelectFolder NOTIFY selectFolderChanged)
public:
    explicit FilePicker(QObject *parent = nullptr);
    // A picker asking the portal on `bus` (tests give a private bus).
    explicit FilePicker(const QDBusConnection &bus, QObject *parent = nullptr);

    AppState *appState() const;
    void setAppState(AppState *state);
    QUrl folder() const;
    bool busy() const { return _portal.busy(); }
    bool selectFolder() const { return _selectFolder; }
    void setSelectFolder(bool on);

    // Asks the portal, parented to the window of `item` when there is one; ends in
    // picked(), in nothing (the user cancelled), or in dialogNeeded().
    Q_INVOKABLE void open(QQuickItem *item = nullptr);
    // Keeps the folder of the first local file as the place to open next time.
    Q_INVOKABLE void remember(const QList<QUrl> &files);

    static inline const QString kLastFolderKey = QStringLiteral("lk.last_pick_folder");

Q_SIGNALS:
    void appStateChanged();
    void folderChanged();
    void busyChanged();
    void selectFolderChanged();
    void picked(const QList<QUrl> &files);
    // The desktop has no chooser to offer: the page shows the application's own dialog.
    void dialogNeeded();

private:
    void _connectPortal();

    PortalFileChooser _portal;
    AppState *_state = nullptr;
    bool _selectFolder = false;
};

} // namespace lk
