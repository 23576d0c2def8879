#include "file_picker.h"
#include "qml_app_state.h"
#include "app_state/app_state.h"
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace lk {

FilePicker::FilePicker(QObject *parent) : QObject(parent), _portal(this)
{
    _connectPortal();
}

FilePicker::FilePicker(const QDBusConnection &bus, QObject *parent) : QObject(parent), _portal(bus, this)
{
    _connectPortal();
}

void FilePicker::_connectPortal()
{
    connect(&_portal, &PortalFileChooser::picked, this, [this](const QList<QUrl> &files) {
        Q_EMIT busyChanged();
        remember(files);
        Q_EMIT picked(files);
    });
    connect(&_portal, &PortalFileChooser::cancelled, this, &FilePicker::busyChanged);
    connect(&_portal, &PortalFileChooser::unavailable, this, [this] {
        Q_EMIT busyChanged();
        Q_EMIT dialogNeeded();
    });
}

AppState *FilePicker::appState() const
{
    return _state ? _state : QmlAppState::of(this);
}

void FilePicker::setAppState(AppState *state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT appStateChanged();
    Q_EMIT folderChanged();
}

void FilePicker::setSelectFolder(bool on)
{
    if (_selectFolder == on)
        return;
    _selectFolder = on;
    Q_EMIT selectFolderChanged();
    Q_EMIT folderChanged();
}

QUrl FilePicker::folder() const
{
    if (_selectFolder) {
        if (AppState *state = appState()) {
            for (const QString &dir : {state->chosenSaveFolder(), state->defaultSaveFolder()}) {
                if (!dir.isEmpty() && QFileInfo(dir).isDir())
                    return QUrl::fromLocalFile(dir);
            }
        }
        return QUrl::fromLocalFile(QDir::homePath());
    }
    if (AppState *state = appState()) {
        const QString last = state->preferences().getString(kLastFolderKey).value_or(QString());
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return QUrl::fromLocalFile(last);
    }
    return QUrl::fromLocalFile(QDir::homePath());
}

void FilePicker::open(QQuickItem *item)
{
    if (busy())
        return;
    QString parentWindow;
    if (item && item->window() && QGuiApplication::platformName() == QLatin1String("xcb"))
        parentWindow = QStringLiteral("x11:%1").arg(item->window()->winId(), 0, 16);
    QString title;
    if (AppState *state = appState()) {
        const AppLocalizations *l = state->localization()->current();
        title = _selectFolder ? l->pickerFolderTitle() : l->pickerTitle();
    }
    _portal.openFiles(parentWindow, title, folder().toLocalFile(), _selectFolder);
    Q_EMIT busyChanged();
}

void FilePicker::remember(const QList<QUrl> &files)
{
    AppState *state = appState();
    if (!state || _selectFolder)
        return;
    for (const QUrl &file : files) {
        if (!file.isLocalFile())
            continue;
        const QString dir = QFileInfo(file.toLocalFile()).absolutePath();
        try {
            state->preferences().setString(kLastFolderKey, dir);
        } catch (const std::exception &) {
            // Not remembering a folder is no reason to lose the files just picked.
        }
        Q_EMIT folderChanged();
        return;
    }
}

} // namespace lk
