import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Larkspire

// A short message at the bottom of the window that goes away by itself.
Popup {
    id: bar

    property alias text: label.text
    property int timeout: 4000

    function show(message) {
        label.text = message
        open()
        timer.restart()
    }

    parent: Overlay.overlay
    // Popups take their style from the overlay, not from the shell.
    Material.theme: Ui.dark ? Material.Dark : Material.Light
    Material.accent: Ui.primary
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(parent ? parent.width - 32 : 344, Math.max(344, label.implicitWidth + leftPadding + rightPadding))
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 16
    topPadding: 14
    bottomPadding: 14

    background: Rectangle {
        radius: 4
        color: Ui.inverseSurface
    }
    contentItem: Label {
        id: label
        objectName: "snackBarText"
        color: Ui.inverseSurfaceForeground
        font.pixelSize: Ui.fontBody
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
    }

    Timer {
        id: timer
        interval: bar.timeout
        onTriggered: bar.close()
    }
}
