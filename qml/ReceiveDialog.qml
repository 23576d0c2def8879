import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Larkspire

// The prompt for one incoming offer: who sends, how many files and how big, the files
// themselves, and the choice. Enter accepts and Escape declines; closing it any other way
// than by a button (the window going away) declines too. It emits `decided` exactly once,
// when it closes.
M3Dialog {
    id: dialog

    // The IncomingRequest shown; its files stay in C++ behind `offer`.
    property QtObject request: null
    readonly property var device: request ? request.device : null
    readonly property alias offer: offerModel
    signal decided(int decision)

    property int _decision: Decision.Reject
    property bool _decided: false

    readonly property var l: AppState.localization.l

    function _close(decision) {
        _decision = decision
        close()
    }
    function _emitOnce() {
        if (_decided)
            return
        _decided = true
        decided(_decision)
    }

    objectName: "receiveDialog"
    parent: Overlay.overlay
    // Popups take their style from the overlay, not from the shell.
    Material.theme: Ui.dark ? Material.Dark : Material.Light
    Material.accent: Ui.primary
    anchors.centerIn: parent
    defaultButton: acceptButton
    dismissButton: declineButton
    padding: 24
    topPadding: 24
    bottomPadding: 24

    onClosed: _emitOnce()

    OfferModel {
        id: offerModel
        request: dialog.request
    }

    background: Rectangle {
        radius: 28
        color: Ui.surfaceContainerHigh
    }

    // Title and summary stay put; only the list scrolls, and the whole stays within
    // 360 by 320.
    contentWidth: Math.min(360, parent ? parent.width - 48 - leftPadding - rightPadding : 360)
    contentHeight: Math.min(320, column.implicitHeight)

    contentItem: ColumnLayout {
        id: column
        spacing: 8

        Label {
            id: titleLabel
            objectName: "receiveTitle"
            text: dialog.request ? dialog.l.receiveDialogTitle(offerModel.sender) : ""
            color: Ui.surfaceForeground
            font.pixelSize: 22
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            id: summaryLabel
            objectName: "receiveSummary"
            text: dialog.l.receiveSummary(offerModel.count, offerModel.totalSize)
            color: Ui.surfaceVariantForeground
            font.pixelSize: 14
            Layout.fillWidth: true
            Layout.bottomMargin: 8
        }
        ListView {
            id: fileList
            objectName: "receiveFileList"
            model: offerModel
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Never taller than the prompt can be: a list sized to all its rows, even for a
            // moment before the prompt is laid out, makes a row for every file.
            Layout.preferredHeight: Math.min(contentHeight, 320)
            ScrollBar.vertical: ScrollBar { policy: fileList.contentHeight > fileList.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            // Not a Column: a positioner has no height until it is laid out, so the list
            // would take each new row for empty and make one for every file at once.
            delegate: Item {
                id: fileRow
                required property int index
                required property string name
                required property string size
                width: ListView.view.width
                height: fileRowContent.implicitHeight + (divider.visible ? divider.implicitHeight : 0)
                ListRow {
                    id: fileRowContent
                    width: parent.width
                    compact: true
                    leftPadding: 0
                    title: fileRow.name
                    subtitle: fileRow.size
                    leading: MaterialIcon { text: Icons.description; size: 20 }
                }
                Divider {
                    id: divider
                    y: fileRowContent.height
                    width: parent.width
                    visible: fileRow.index < fileList.count - 1
                }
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
                id: declineButton
                objectName: "declineButton"
                kind: M3Button.Text
                text: dialog.l.receiveDecline
                onClicked: dialog._close(Decision.Reject)
            }
            M3Button {
                id: acceptButton
                objectName: "acceptButton"
                kind: M3Button.Filled
                text: dialog.l.receiveAccept
                onClicked: dialog._close(Decision.Accept)
            }
        }
    }
}
