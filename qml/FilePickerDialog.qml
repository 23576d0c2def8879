import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Larkspire

// The application's own file dialog, for desktops whose portal offers no chooser: walk
// folders, tick files (several, from several folders), add them. It has the picker's
// shape that the send page expects: open(), selectedFiles, accepted(). Loaded by address
// only when needed, so a missing module shows as an error on the page, not a dead window.
M3Dialog {
    id: dialog

    // The folder shown; the last one picked from, or home.
    property url folder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
    // Filled when the user adds: the ticked files, in the order they were ticked.
    property var selectedFiles: []
    // Chooses one folder (the one shown) instead of files: only folders are listed.
    property bool selectFolder: false

    readonly property var l: AppState.localization.l
    // Ticked file addresses, in order.
    property var _chosen: []

    function isChosen(url) {
        return _chosen.indexOf(url.toString()) >= 0
    }
    function toggle(url) {
        const key = url.toString()
        const i = _chosen.indexOf(key)
        const next = _chosen.slice()
        if (i >= 0)
            next.splice(i, 1)
        else
            next.push(key)
        _chosen = next
    }
    function goTo(url) {
        if (url.toString().length > 0)
            folder = url
    }
    function add() {
        if (selectFolder) {
            selectedFiles = [folder]
            accept()
            return
        }
        if (_chosen.length === 0)
            return
        selectedFiles = _chosen.slice()
        accept()
    }

    objectName: "filePickerDialog"
    defaultButton: addButton
    dismissButton: cancelButton
    Material.primary: Ui.primary
    width: Math.min(560, parent ? parent.width - 32 : 560)
    height: Math.min(640, parent ? parent.height - 32 : 640)
    padding: 0
    topPadding: 0
    bottomPadding: 0

    onOpened: list.forceActiveFocus()
    onClosed: _chosen = []

    FolderListModel {
        id: folderModel
        folder: dialog.folder
        showDirsFirst: true
        showFiles: !dialog.selectFolder
        showDotAndDotDot: false
        showHidden: false
        sortCaseSensitive: false
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text

        Label {
            id: titleLabel
            objectName: "filePickerTitle"
            text: dialog.selectFolder ? dialog.l.pickerFolderTitle : dialog.l.pickerTitle
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontHeadline
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: Ui.dialogPadding
            Layout.rightMargin: Ui.dialogPadding
            Layout.topMargin: Ui.dialogPadding
        }

        RowLayout {
            spacing: Ui.spacingXSmall
            Layout.fillWidth: true
            Layout.leftMargin: Ui.spacingMedium
            Layout.rightMargin: Ui.dialogPadding
            Layout.topMargin: Ui.spacingSmall
            Layout.bottomMargin: Ui.spacingSmall

            IconButton {
                objectName: "pickerParentButton"
                glyph: Icons.arrowUpward
                tip: dialog.l.pickerParentFolder
                enabled: folderModel.parentFolder.toString().length > 0
                onClicked: dialog.goTo(folderModel.parentFolder)
            }
            IconButton {
                objectName: "pickerHomeButton"
                glyph: Icons.home
                tip: dialog.l.pickerHomeFolder
                onClicked: dialog.goTo(StandardPaths.writableLocation(StandardPaths.HomeLocation))
            }
            Label {
                objectName: "pickerFolder"
                text: decodeURIComponent(dialog.folder.toString().replace(/^file:\/\//, ""))
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }

        Divider { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                model: folderModel
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: true
                focus: true
                ScrollBar.vertical: ScrollBar {}
                // Backspace walks up, as in the desktop's own file dialogs.
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace && folderModel.parentFolder.toString().length > 0) {
                        dialog.goTo(folderModel.parentFolder)
                        event.accepted = true
                    }
                }
                onModelChanged: currentIndex = 0

                delegate: ListRow {
                    id: entry
                    required property int index
                    required property string fileName
                    required property url fileUrl
                    required property bool fileIsDir
                    required property var fileSize

                    readonly property bool chosen: !fileIsDir && dialog.isChosen(fileUrl)

                    objectName: fileIsDir ? "pickerFolderRow" : "pickerFileRow"
                    width: ListView.view.width - (list.ScrollBar.vertical.visible ? list.ScrollBar.vertical.width : 0)
                    compact: true
                    interactive: true
                    highlighted: ListView.isCurrentItem && list.activeFocus
                    title: fileName
                    subtitle: fileIsDir ? "" : Format.bytes(fileSize)
                    Accessible.checkable: !fileIsDir
                    Accessible.checked: chosen
                    leading: MaterialIcon {
                        text: entry.fileIsDir ? Icons.folder : Icons.description
                        color: entry.fileIsDir ? Ui.primary : Ui.surfaceVariantForeground
                    }
                    trailing: CheckBox {
                        objectName: "pickerCheck"
                        visible: !entry.fileIsDir
                        checked: entry.chosen
                        focusPolicy: Qt.NoFocus
                        // Named after the file it ticks.
                        Accessible.name: entry.title
                        onClicked: dialog.toggle(entry.fileUrl)
                    }
                    onClicked: {
                        list.currentIndex = index
                        if (fileIsDir)
                            dialog.goTo(fileUrl)
                        else
                            dialog.toggle(fileUrl)
                    }
                    Keys.onSpacePressed: clicked()
                }
            }

            Label {
                objectName: "pickerEmpty"
                anchors.centerIn: parent
                visible: folderModel.status === FolderListModel.Ready && folderModel.count === 0
                text: dialog.l.pickerEmptyFolder
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
            }
        }

        Divider { Layout.fillWidth: true }

        RowLayout {
            spacing: Ui.spacingSmall
            Layout.fillWidth: true
            Layout.margins: Ui.dialogPadding
            Layout.topMargin: Ui.spacingLarge

            Item { Layout.fillWidth: true }
            M3Button {
                id: cancelButton
                objectName: "pickerCancelButton"
                kind: M3Button.Text
                text: dialog.l.dialogCancel
                onClicked: dialog.reject()
            }
            M3Button {
                id: addButton
                objectName: "pickerAddButton"
                kind: M3Button.Filled
                text: dialog.selectFolder ? dialog.l.pickerUseFolder : dialog.l.pickerAdd(dialog._chosen.length)
                enabled: dialog.selectFolder || dialog._chosen.length > 0
                onClicked: dialog.add()
            }
        }
    }
}
