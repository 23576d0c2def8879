import QtQuick
import QtQuick.Controls
import Larkspire

// A round icon-only button with a tooltip; the tooltip's text is also its accessible name.
ToolButton {
    id: control

    property string glyph: ""
    property string tip: ""
    property color iconColor: Ui.surfaceVariantForeground

    implicitWidth: 48
    implicitHeight: 48
    padding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    display: AbstractButton.IconOnly

    Accessible.name: tip
    Accessible.role: Accessible.Button
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    // Keyed to the focus, not the hover: when the pointer arrives, `visible` may be
    // re-evaluated before a hover-keyed delay is, and the tip would open at once.
    ToolTip.delay: visualFocus ? 0 : Ui.toolTipDelay
    ToolTip.text: tip

    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    // Enter belongs to the focused button, not to a dialog's default one.
    Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    contentItem: MaterialIcon {
        text: control.glyph
        color: control.enabled ? control.iconColor
                               : Ui.disabledContent
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 40
        Rectangle {
            width: 40
            height: 40
            anchors.centerIn: parent
            radius: 20
            color: control.iconColor
            opacity: !control.enabled ? 0 : control.down ? 0.12 : (control.hovered || control.visualFocus) ? 0.08 : 0
        }
        // Keyboard focus ring.
        Rectangle {
            width: 44
            height: 44
            anchors.centerIn: parent
            radius: 22
            color: "transparent"
            border.width: 2
            border.color: Ui.primary
            visible: control.visualFocus
        }
    }
}
