import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Every transfer both ways, newest first (finished ones kept from earlier runs too), with
// its state and live progress. Rows take focus so the keyboard can walk and page through
// a long list: Up and Down, Page Up and Page Down, Home and End; Enter opens what a
// received row saved, Tab reaches its "Show in folder" button. "Clear finished" in the bar.
Page {
    id: page

    readonly property var l: AppState.localization.l
    readonly property bool anyFinished: transfers.anyFinished
    // Bumped when the page comes back into view: rows look again for their files.
    property int _recheck: 0
    StackView.onActivating: ++_recheck

    objectName: "transfersPage"
    background: Rectangle { color: Ui.surface }

    // The records as rows: a long history costs only the rows on screen, and a record's
    // progress changes its row alone.
    TransferListModel {
        id: transfers
        notifier: AppState.transfersProvider.notifier
    }

    header: AppBar {
        title: page.l.transfersTitle
        showBack: true
        backName: page.l.navigateBack
        onBack: page.StackView.view.pop()
        IconButton {
            objectName: "clearFinishedButton"
            visible: page.anyFinished
            glyph: Icons.clearAll
            tip: page.l.transfersClearFinished
            onClicked: AppState.transfersProvider.notifier.clearFinished()
        }
    }

    CenteredText {
        objectName: "transfersEmpty"
        anchors.fill: parent
        visible: transfers.count === 0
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
        model: transfers
        focus: true
        activeFocusOnTab: true

        // A record replaced in place updates its row where it stands.
        delegate: ListEntry {
            id: entry
            required property var session
            dividerInset: 56
            TransferRow {
                width: parent.width
                focus: true
                focusRing: visualFocus || (activeFocus && list.keyboardUsed)
                session: entry.session
                recheck: page._recheck
            }
        }
    }
}
