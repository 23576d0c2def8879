import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Larkspire

// The application window: our colour scheme on the Material style, light or dark as the
// system is, texts in the chosen language, and the app shell as its content.
ApplicationWindow {
    id: window

    visible: true
    width: 480
    height: 760
    minimumWidth: 360
    minimumHeight: 480
    title: AppState.localization.l.appTitle
    // Qt's own texts and formats follow the language in effect.
    locale: Qt.locale(AppState.localization.language)
    // Reading the choice starts the language state with the window.
    readonly property var _chosenLanguage: AppState.localeProvider.value

    // Follows the desktop's light or dark preference while running (from the portal),
    // else what Qt reported at start; the shell applies our scheme for it.
    Material.theme: SystemAppearance.known ? (SystemAppearance.dark ? Material.Dark : Material.Light)
                                           : Material.System
    color: Ui.surface

    Binding {
        target: Ui
        property: "dark"
        value: window.Material.theme === Material.Dark
    }

    // With background running on, closing hides the window behind the tray icon (see
    // BackgroundMode::keepOpenOnClose); the server and the advertiser carry on, and offers
    // arrive as notifications.
    function _bringBack() {
        if (window.visibility === Window.Minimized)
            window.showNormal()
        else
            window.show()
        window.raise()
        window.requestActivate()
    }

    // Loaded by its file, not named as a type here: the tray's platform module, and the
    // widgets library under it, load only once a tray is wanted.
    Loader {
        id: trayLoader
        objectName: "trayLoader"
        active: BackgroundMode.keepsRunning
        source: "TrayIcon.qml"
    }
    Connections {
        target: trayLoader.item
        function onShowRequested() { window._bringBack() }
        function onQuitRequested() { Qt.quit() }
    }

    Connections {
        target: BackgroundMode
        // Nothing could bring a hidden window back any more.
        function onTrayLost() {
            if (!window.visible)
                window._bringBack()
        }
    }

    AppShell {
        id: shell
        objectName: "appShell"
        anchors.fill: parent
        focus: true
    }
}
