import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Every incoming transfer of this run, newest first, with its state and live progress.
// Nothing on it can be pressed.
Page {
    id: page

    readonly property var l: AppState.localization.l
    readonly property var transfers: AppState.transfersProvider.value || []

    objectName: "transfersPage"
    background: Rectangle { color: Ui.surface }

    header: AppBar {
        title: page.l.transfersTitle
        showBack: true
        backName: page.l.navigateBack
        onBack: page.StackView.view.pop()
    }

    CenteredText {
        objectName: "transfersEmpty"
        anchors.fill: parent
        visible: page.transfers.length === 0
        text: page.l.transfersEmpty
    }

    ListView {
        id: list
        objectName: "transferList"
        anchors.fill: parent
        visible: count > 0
        model: page.transfers.length
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // Rows are keyed by position and read their record from the current list, so a
        // record replaced in place updates its row where it stands.
        delegate: Column {
            required property int index
            width: ListView.view.width
            TransferRow {
                width: parent.width
                session: page.transfers[index]
            }
            Divider {
                width: parent.width
                inset: 56
                visible: index < list.count - 1
            }
        }
    }
}
