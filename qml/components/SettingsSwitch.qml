import QtQuick
import QtQuick.Controls
import Larkspire

// A Material 3 switch drawn with plain shapes (no shadow effects, so it looks the same on
// every renderer): a filled track with a large light handle when on, an outlined track
// with a small handle when off.
Switch {
    id: control

    // Reached with Tab like the rows, and read out as on or off.
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    padding: 0
    // Lines the track up with the chevrons of the rows above.
    rightPadding: 4
    spacing: 0
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? (control.enabled ? Ui.primary : Ui.disabledContainer)
                               : Ui.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: control.enabled ? Ui.outline : Ui.disabledContainer

        Rectangle {
            readonly property real size: control.pressed ? 28 : control.checked ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - 4 - size : (parent.height - size) / 2
            color: control.checked ? Ui.primaryForeground : Ui.outline
            Behavior on x { NumberAnimation { duration: Ui.animationDuration } }
        }
        // Keyboard focus ring, as on the other controls.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Ui.primary
            visible: control.visualFocus
        }
    }
    contentItem: Item {}
}
