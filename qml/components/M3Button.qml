import QtQuick
import QtQuick.Controls
import Larkspire

// A Material 3 button: sentence-case label, fully rounded, in one of three emphases.
// Enter and Return press it like Space, as desktop users expect.
Button {
    id: control

    enum Kind { Filled, Outlined, Text }
    property int kind: M3Button.Filled
    // A glyph of the icons font before the label; ignored while busy.
    property string glyph: ""
    // Shows a small spinning indicator in place of the glyph.
    property bool busy: false

    readonly property color _foreground: !enabled
        ? Ui.disabledContent
        : kind === M3Button.Filled ? Ui.primaryForeground : Ui.primary

    implicitHeight: Ui.buttonHeight
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: kind === M3Button.Text ? 12 : (glyph.length > 0 || busy ? 16 : 24)
    rightPadding: kind === M3Button.Text ? 12 : 24
    topPadding: 0
    bottomPadding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    font.capitalization: Font.MixedCase
    font.pixelSize: Ui.fontBody
    font.weight: Font.Medium
    font.letterSpacing: 0.1

    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    // Enter belongs to the focused button, not to a dialog's default one.
    Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Ui.spacingSmall
            BusyIndicator {
                visible: control.busy
                running: control.busy
                width: 18
                height: 18
                padding: 0
                anchors.verticalCenter: parent.verticalCenter
            }
            MaterialIcon {
                visible: !control.busy && control.glyph.length > 0
                text: control.glyph
                size: 18
                color: control._foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                font: control.font
                color: control._foreground
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        implicitHeight: Ui.buttonHeight
        implicitWidth: 64
        radius: height / 2
        color: control.kind !== M3Button.Filled ? "transparent"
             : control.enabled ? Ui.primary
             : Ui.disabledContainer
        border.width: control.kind === M3Button.Outlined ? 1 : 0
        border.color: control.enabled ? Ui.outline : Ui.disabledContainer

        // State layer: hover, focus and press tint the button in its content colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control._foreground
            opacity: !control.enabled ? 0 : control.down ? 0.12 : (control.hovered || control.visualFocus) ? 0.08 : 0
        }
        // Keyboard focus ring.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Ui.primary
            visible: control.visualFocus
        }
    }
}
