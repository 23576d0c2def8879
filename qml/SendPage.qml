import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Picks files for one peer and sends them. Files come from the desktop's file chooser (or,
// where it has none, the application's own dialog) or are dropped onto the page; leaving
// the page cancels a running send.
Page {
    id: page

    required property var device
    // Something with open(), selectedFiles and an accepted() signal that a test puts in
    // place of the desktop's chooser and the application's own dialog.
    property var filePicker: null
    // Why no dialog could be shown; empty while dialogs work.
    property string pickerError: ""
    // The application's own file dialog, by address.
    property url ownDialogSource: Qt.resolvedUrl("FilePickerDialog.qml")
    property var _ownDialog: null

    // Asks the shell to show a short message (the send succeeded).
    signal messageRequested(string text)

    readonly property var l: AppState.localization.l
    readonly property alias controller: controller

    function pick() {
        if (controller.sending)
            return
        if (filePicker)
            filePicker.open()
        else
            chooser.open(page)
    }

    // The desktop has no chooser of its own: the application's dialog, loaded only now so
    // that a module it needs and cannot find costs an error line, not the window.
    function openOwnDialog() {
        if (!_ownDialog) {
            const component = Qt.createComponent(ownDialogSource)
            if (component.status === Component.Ready)
                _ownDialog = component.createObject(page)
            if (!_ownDialog) {
                console.warn("The file dialog could not be created:", component.errorString())
                pickerError = l.pickerUnavailable
                return
            }
            _ownDialog.accepted.connect(() => page.addPicked(_ownDialog.selectedFiles))
        }
        pickerError = ""
        _ownDialog.folder = chooser.folder
        _ownDialog.open()
    }

    function addPicked(files) {
        chooser.remember(files)
        controller.add(files)
    }

    // Counts the page's layouts: the sizes shown read the file system again on each one,
    // so a file that grew or shrank since it was picked shows what it is now.
    property int _layoutCount: 0
    function _relayout() { ++_layoutCount }
    onWidthChanged: _relayout()
    onHeightChanged: _relayout()
    StackView.onActivating: _relayout()
    Connections {
        target: page.Window.window
        ignoreUnknownSignals: true
        function onActiveChanged() { page._relayout() }
    }

    objectName: "sendPage"
    background: Rectangle { color: Ui.surface }

    SendController {
        id: controller
        device: page.device
        // Still shown while it is the page on top of the stack, or not on a stack at all.
        shown: page.StackView.status === StackView.Active || page.StackView.view === null
        onSucceeded: message => {
            page.messageRequested(message)
            if (page.StackView.view)
                page.StackView.view.pop()
        }
    }

    Connections {
        target: page.filePicker
        ignoreUnknownSignals: true
        function onAccepted() { controller.add(page.filePicker.selectedFiles) }
    }

    FilePicker {
        id: chooser
        onPicked: files => controller.add(files)
        onDialogNeeded: page.openOwnDialog()
    }

    header: AppBar {
        title: page.device ? page.l.sendTo(page.device.displayName) : ""
        showBack: true
        backName: page.l.navigateBack
        onBack: page.StackView.view.pop()
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        enabled: !controller.sending
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (drop.hasUrls) {
                controller.add(drop.urls)
                drop.acceptProposedAction()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KeyboardList {
                id: fileList
                objectName: "sendFileList"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, Ui.readableWidth)
                visible: count > 0
                model: controller.files
                delegate: ListEntry {
                    id: entry
                    required property var modelData
                    dividerInset: 56
                    ListRow {
                        objectName: "sendFileRow"
                        width: parent.width
                        focus: true
                        title: controller.nameOf(entry.modelData)
                        // Read from the file system whenever the page is laid out anew.
                        subtitle: page._layoutCount >= 0 ? Format.bytes(controller.sizeOf(entry.modelData)) : ""
                        leading: MaterialIcon { text: Icons.description }
                        trailing: IconButton {
                            objectName: "removeFileButton"
                            visible: !controller.sending
                            glyph: Icons.close
                            tip: page.l.removeNamedFile(controller.nameOf(entry.modelData))
                            onClicked: controller.remove(entry.index)
                        }
                    }
                }
            }

            InfoState {
                objectName: "sendEmpty"
                anchors.fill: parent
                visible: fileList.count === 0
                glyph: Icons.uploadFile
                title: page.l.sendNoFiles
            }

            // Drop target feedback.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 8
                radius: 12
                color: "transparent"
                border.width: 2
                border.color: Ui.primary
                visible: dropArea.containsDrag
            }
        }

        // The running send in words and figures.
        ColumnLayout {
            objectName: "sendStatus"
            visible: controller.sending
            spacing: Ui.spacingXSmall
            Layout.fillWidth: true
            Layout.maximumWidth: Ui.readableWidth - 2 * Ui.pagePadding
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Ui.pagePadding
            Layout.rightMargin: Ui.pagePadding
            Layout.topMargin: Ui.spacingSmall

            readonly property bool transferring: controller.stage === SendController.Sending
            readonly property int percent: controller.acceptedBytes > 0
                ? Math.floor(controller.doneBytes * 100 / controller.acceptedBytes) : 0

            Label {
                objectName: "sendStage"
                text: parent.transferring ? page.l.sendSending
                    : page.device ? page.l.sendWaiting(page.device.displayName) : ""
                color: Ui.surfaceForeground
                font.pixelSize: Ui.fontBodyLarge
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            LinearProgress {
                objectName: "sendProgressBar"
                visible: parent.transferring
                value: controller.acceptedBytes > 0 ? controller.doneBytes / controller.acceptedBytes : 0
                Accessible.name: sendBytes.text
                Layout.fillWidth: true
                Layout.topMargin: Ui.spacingXSmall
                Layout.bottomMargin: Ui.spacingXSmall
            }
            Label {
                id: sendBytes
                objectName: "sendBytes"
                visible: parent.transferring
                text: page.l.progressBytes(Format.bytes(controller.doneBytes), Format.bytes(controller.acceptedBytes),
                                           parent.percent)
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                Layout.fillWidth: true
            }
            Label {
                objectName: "sendRate"
                visible: parent.transferring && controller.bytesPerSecond >= 0
                text: controller.bytesPerSecond < 0 ? ""
                    : page.l.progressRate(Format.bytes(controller.bytesPerSecond) + "/s",
                                          controller.secondsLeft >= 0 ? Format.duration(controller.secondsLeft) : "–")
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                Layout.fillWidth: true
            }
            Label {
                objectName: "sendCurrentFile"
                visible: parent.transferring && controller.currentFile.length > 0
                text: page.l.progressFile(controller.currentFile, Format.bytes(controller.currentDone),
                                          Format.bytes(controller.currentSize))
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: "sendNotice"
            visible: text.length > 0 && !controller.sending
            text: controller.notice
            color: Ui.surfaceVariantForeground
            font.pixelSize: Ui.fontBody
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.maximumWidth: Ui.readableWidth - 2 * Ui.pagePadding
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Ui.pagePadding
            Layout.rightMargin: Ui.pagePadding
            Layout.topMargin: 8
        }

        Label {
            objectName: "sendError"
            visible: text.length > 0
            text: controller.error.length > 0 ? controller.error : page.pickerError
            color: Ui.error
            font.pixelSize: Ui.fontBody
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.maximumWidth: Ui.readableWidth - 2 * Ui.pagePadding
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Ui.pagePadding
            Layout.rightMargin: Ui.pagePadding
            Layout.topMargin: 8
        }

        RowLayout {
            spacing: Ui.spacingMedium
            Layout.fillWidth: true
            Layout.maximumWidth: Ui.readableWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Ui.pagePadding

            M3Button {
                objectName: "cancelSendButton"
                visible: controller.sending
                kind: M3Button.Outlined
                glyph: Icons.close
                text: page.l.sendCancel
                onClicked: controller.cancel()
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
            M3Button {
                objectName: "addFilesButton"
                visible: !controller.sending
                kind: M3Button.Outlined
                glyph: Icons.add
                text: page.l.sendAddFiles
                enabled: !controller.sending
                onClicked: page.pick()
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
            M3Button {
                objectName: "sendButton"
                kind: M3Button.Filled
                glyph: Icons.send
                busy: controller.sending
                text: controller.sending ? page.l.sendSending
                    : page._layoutCount >= 0 ? page.l.sendButton(Format.bytes(controller.totalBytes)) : ""
                enabled: controller.files.length > 0 && !controller.sending
                onClicked: controller.start()
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
        }
    }
}
