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

    readonly property var l: AppState.localization.l

    function save() {
        outcome = field.text.trim()
        close()
    }

    objectName: "renameDialog"
    maximumContentWidth: 312
    closePolicy: Popup.CloseOnPressOutside
    defaultButton: saveButton
    dismissButton: cancelButton

    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        spacing: Ui.spacingLarge

        Label {
            id: titleLabel
            objectName: "renameTitle"
            text: dialog.l.settingsDisplayName
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontHeadline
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
            font.pixelSize: Ui.fontBodyLarge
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

    footer: DialogButtons {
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
