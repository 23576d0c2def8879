import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Asks where a peer is that discovery cannot see: an IPv4 address or a host name, with an
// optional port. Connect (or Enter) fetches the device there; on success `finished` hands
// back the device, otherwise the dialog stays open with the reason in the user's language.
// Cancel, Esc and a tap outside hand back nothing.
M3Dialog {
    id: dialog

    property alias text: field.text
    // Held as a property: a dialog's children go to its content item, replaced below.
    property AddressReachController reach: AddressReachController {
        id: controller
        onReached: device => {
            dialog.outcome = device
            dialog.close()
        }
    }
    readonly property var l: AppState.localization.l

    function connectNow() {
        if (!controller.busy)
            controller.reach(field.text)
    }
    function failureText(failure) {
        switch (failure) {
        case "invalidAddress": return l.reachInvalidAddress
        case "notFound": return l.reachNotFound
        case "timedOut": return l.reachTimedOut
        case "refused": return l.reachRefused
        case "notOurs": return l.reachNotOurs
        }
        return ""
    }

    objectName: "sendToAddressDialog"
    maximumContentWidth: 360
    closePolicy: Popup.CloseOnPressOutside
    defaultButton: connectButton
    dismissButton: cancelButton

    onOpened: field.forceActiveFocus()
    onClosed: controller.reset()

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        spacing: Ui.spacingLarge

        Label {
            id: titleLabel
            objectName: "sendToAddressTitle"
            text: dialog.l.sendToAddress
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontHeadline
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "sendToAddressHint"
            text: dialog.l.sendToAddressHint
            color: Ui.surfaceVariantForeground
            font.pixelSize: Ui.fontBody
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: "addressField"
            focus: true
            selectByMouse: true
            enabled: !controller.busy
            placeholderText: dialog.l.sendToAddressField
            placeholderTextColor: Ui.surfaceVariantForeground
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
            color: Ui.surfaceForeground
            selectionColor: Ui.primary
            selectedTextColor: Ui.primaryForeground
            font.pixelSize: Ui.fontBodyLarge
            leftPadding: 16
            rightPadding: 16
            topPadding: 16
            bottomPadding: 16
            Layout.fillWidth: true
            Accessible.name: dialog.l.sendToAddressField
            Accessible.description: errorLabel.text
            onAccepted: dialog.connectNow()
            onTextEdited: if (controller.failure.length > 0) controller.reset()
            background: Rectangle {
                implicitHeight: 56
                radius: 4
                color: "transparent"
                border.width: field.activeFocus || errorLabel.visible ? 2 : 1
                border.color: errorLabel.visible ? Ui.error : field.activeFocus ? Ui.primary : Ui.outline
            }
        }
        RowLayout {
            visible: controller.busy || errorLabel.text.length > 0
            spacing: Ui.spacingMedium
            Layout.fillWidth: true
            BusyIndicator {
                objectName: "connectingIndicator"
                visible: controller.busy
                running: controller.busy
                implicitWidth: 24
                implicitHeight: 24
            }
            Label {
                objectName: "connectingLabel"
                visible: controller.busy
                text: dialog.l.sendToAddressConnecting
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                Layout.fillWidth: true
            }
            Label {
                id: errorLabel
                objectName: "addressError"
                visible: !controller.busy && text.length > 0
                text: dialog.failureText(controller.failure)
                color: Ui.error
                font.pixelSize: Ui.fontBody
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.AlertMessage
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
            id: connectButton
            objectName: "connectButton"
            kind: M3Button.Text
            enabled: !controller.busy && field.text.trim().length > 0
            text: dialog.l.sendToAddressConnect
            onClicked: dialog.connectNow()
        }
    }
}
