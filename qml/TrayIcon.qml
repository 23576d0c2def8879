import QtQuick
import Qt.labs.platform as Platform
import Larkspire

// The tray icon while the application runs in the background with its window closed:
// clicking it or "Show" brings the window back, "Quit" ends the application as closing the
// window otherwise does.
Platform.SystemTrayIcon {
    id: tray

    signal showRequested()
    signal quitRequested()

    readonly property var l: AppState.localization.l

    visible: true
    icon.name: BackgroundMode.iconName
    tooltip: l.appTitle
    onActivated: reason => {
        if (reason !== Platform.SystemTrayIcon.Context)
            tray.showRequested()
    }

    menu: Platform.Menu {
        Platform.MenuItem {
            text: tray.l.trayShow
            onTriggered: tray.showRequested()
        }
        Platform.MenuItem {
            text: tray.l.trayQuit
            onTriggered: tray.quitRequested()
        }
    }
}
