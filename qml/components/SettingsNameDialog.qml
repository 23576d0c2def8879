import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Asks for this device's new name. Save (or Enter) hands back the text without surrounding
// white space; Cancel, Esc and a tap outside hand back nothing. `finished` comes exactly once,
// when the dialog has closed.
M3Dialog {
    id: dialog

    property string currentName: ""
    signal finished(var result)

    readonly property var l: AppState.localization.l
    property var _result: undefined
    property bool _finished: false

    function save() {
        _result = field.text.trim()
        close()
    }

    objectName: "renameDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    contentWidth: Math.min(312, dialog.parent ? dialog.parent.width - 48 - dialog.leftPadding - dialog.rightPadding : 312)
    closePolicy: Popup.CloseOnPressOutside
    defaultButton: saveButton
    dismissButton: cancelButton
    padding: 24

    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }
    onClosed: {
        if (_finished)
            return
        _finished = true
        finished(_result)
    }

    // The Material 3 scrim over the window.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }

    background: Rectangle {
        radius: 28
        color: Ui.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        spacing: 16

        Label {
            id: titleLabel
            objectName: "renameTitle"
            text: dialog.l.settingsDisplayName
            color: Ui.surfaceForeground
            font.pixelSize: 24
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: "nameField"
            text: dialog.currentName
            focus: true
            selectByMouse: true
            color: Ui.surfaceForeground
            selectionColor: Ui.primary
            selectedTextColor: Ui.primaryForeground
            font.pixelSize: 16
            leftPadding: 16
            rightPadding: 16
            topPadding: 16
            bottomPadding: 16
            Layout.fillWidth: true
            Accessible.name: dialog.l.settingsDisplayName
            onAccepted: dialog.save()
            // Outlined: a rounded frame that thickens in the primary colour with focus.
            background: Rectangle {
                implicitHeight: 56
                radius: 4
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Ui.primary : Ui.outline
            }
        }
    }

    footer: Control {
        padding: 24
        topPadding: 0
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            M3Button {
                id: cancelButton
                objectName: "cancelButton"
                kind: M3Button.Text
                text: dialog.l.dialogCancel
                onClicked: dialog.close()
            }
            M3Button {
                id: saveButton
                objectName: "saveButton"
                kind: M3Button.Text
                text: dialog.l.dialogSave
                onClicked: dialog.save()
            }
        }
    }
}
