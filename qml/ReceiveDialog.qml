import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// The prompt for one incoming offer: who sends, how many files and how big, the files
// themselves, and the choice. Enter accepts and Escape declines; closing it any other way
// than by a button (the window going away) declines too. `finished` hands back the
// Decision.
M3Dialog {
    id: dialog

    // The IncomingRequest shown; its files stay in C++ behind `offer`.
    property QtObject request: null
    readonly property var device: request ? request.device : null
    readonly property alias offer: offerModel

    readonly property var l: AppState.localization.l

    function _close(decision) {
        outcome = decision
        close()
    }

    objectName: "receiveDialog"
    defaultButton: acceptButton
    dismissButton: declineButton
    outcome: Decision.Reject
    topPadding: Ui.dialogPadding
    bottomPadding: Ui.dialogPadding

    OfferModel {
        id: offerModel
        request: dialog.request
    }

    // Title and summary stay put; only the list scrolls, and the whole stays within
    // 360 by 320.
    contentHeight: Math.min(320, column.implicitHeight)

    contentItem: ColumnLayout {
        id: column
        // Read out whole, the sender's name uncut.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.request ? dialog.l.receiveDialogTitle(offerModel.sender) : ""
        spacing: Ui.spacingSmall

        Label {
            id: titleLabel
            objectName: "receiveTitle"
            text: dialog.request ? dialog.l.receiveDialogTitle(senderMetrics.elidedText) : ""
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontTitleLarge
            // Never cut: the sender's name is kept to one line, and what it wants follows.
            wrapMode: Text.Wrap
            Layout.fillWidth: true

            TextMetrics {
                id: senderMetrics
                font: titleLabel.font
                text: offerModel.sender
                elide: Text.ElideRight
                elideWidth: Math.max(0, titleLabel.width - 1)
            }
        }
        Label {
            id: summaryLabel
            objectName: "receiveSummary"
            text: dialog.l.receiveSummary(offerModel.count, offerModel.totalSize)
            color: Ui.surfaceVariantForeground
            font.pixelSize: Ui.fontBody
            Layout.fillWidth: true
            Layout.bottomMargin: Ui.spacingSmall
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

    footer: DialogButtons {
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
