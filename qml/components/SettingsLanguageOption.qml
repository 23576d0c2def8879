import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// One option of the language dialog: a fixed 32-pixel slot that holds a check mark when
// the option is the current choice, then its label.
ItemDelegate {
    id: option

    property string label: ""
    // The option's language code; "" stands for following the system.
    property string code: ""
    property bool current: false

    implicitHeight: 48
    leftPadding: 24
    rightPadding: 24
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checked: current

    // Emitting the signal is the way to press it from code on this Qt (no click() yet).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Enter belongs to the focused button, not to a dialog's default one.
    Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    contentItem: RowLayout {
        spacing: 0
        Item {
            implicitWidth: 32
            implicitHeight: 24
            MaterialIcon {
                objectName: "checkMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: option.current
                text: Icons.check
                size: 20
                color: Ui.primary
            }
        }
        Label {
            text: option.label
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontBodyLarge
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        color: Ui.surfaceForeground
        opacity: option.down ? 0.12 : (option.hovered || option.visualFocus) ? 0.08 : 0
    }
}
