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

    ListView {
        id: list
        objectName: "transferList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Ui.readableWidth)
        visible: count > 0
        model: page.transfers.length
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: true
        // Set by the first key the list handles: the focus ring shows from then on, not for
        // someone who only uses the mouse.
        property bool keyboardUsed: false
        ScrollBar.vertical: ScrollBar {}

        // How many whole rows fit, for Page Up and Page Down.
        function _rowsPerPage() {
            const item = itemAtIndex(currentIndex)
            return Math.max(1, Math.floor(height / (item && item.height > 0 ? item.height : Ui.compactRowHeight)))
        }
        function _moveTo(index) {
            if (count === 0)
                return
            currentIndex = Math.max(0, Math.min(count - 1, index))
            positionViewAtIndex(currentIndex, ListView.Contain)
            forceActiveFocus()
        }
        Keys.onPressed: event => {
            if (count === 0) {
                event.accepted = false
                return
            }
            keyboardUsed = true
            switch (event.key) {
            case Qt.Key_PageDown: _moveTo(currentIndex + _rowsPerPage()); break
            case Qt.Key_PageUp: _moveTo(currentIndex - _rowsPerPage()); break
            case Qt.Key_Home: _moveTo(0); break
            case Qt.Key_End: _moveTo(count - 1); break
            case Qt.Key_Up:
            case Qt.Key_Down:
                // The list's own navigation moves the row; from the page, start with focus.
                if (!activeFocus) {
                    _moveTo(currentIndex)
                    break
                }
                event.accepted = false
                return
            default:
                event.accepted = false
                return
            }
            event.accepted = true
        }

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
