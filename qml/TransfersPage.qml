import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Every incoming transfer of this run, newest first, with its state and live progress.
// Nothing on it can be pressed, but the rows take focus so the keyboard can walk and page
// through a long list: Up and Down, Page Up and Page Down, Home and End.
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

    // Keys reach the list even while the page itself holds the focus (just opened).
    Keys.forwardTo: [list]

    KeyboardList {
        id: list
        objectName: "transferList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Ui.readableWidth)
        visible: count > 0
        model: page.transfers.length
        focus: true
        activeFocusOnTab: true

        // Rows are keyed by position and read their record from the current list, so a
        // record replaced in place updates its row where it stands.
        delegate: ListEntry {
            dividerInset: 56
            TransferRow {
                width: parent.width
                focus: true
                focusRing: visualFocus || (activeFocus && list.keyboardUsed)
                session: page.transfers[index]
            }
        }
    }
}
