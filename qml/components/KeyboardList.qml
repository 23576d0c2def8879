import QtQuick
import QtQuick.Controls
import Larkspire

// A vertical list of ListEntry rows that the keyboard can walk: Up and Down move from row
// to row, Page Up and Page Down by a screenful, Home and End to either end. The focus
// moves with the current row and is scrolled into view by the entry.
ListView {
    id: list

    // Set by the first key the list sees: from then on the focus ring follows the current
    // row, which it does not for someone who only uses the mouse.
    property bool keyboardUsed: false

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    ScrollBar.vertical: ScrollBar {}

    // How many whole rows fit, for Page Up and Page Down.
    function _rowsPerPage() {
        const item = itemAtIndex(currentIndex)
        return Math.max(1, Math.floor(height / (item && item.height > 0 ? item.height : Ui.compactRowHeight)))
    }
    function moveTo(index) {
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
        case Qt.Key_PageDown: moveTo(currentIndex + _rowsPerPage()); break
        case Qt.Key_PageUp: moveTo(currentIndex - _rowsPerPage()); break
        case Qt.Key_Home: moveTo(0); break
        case Qt.Key_End: moveTo(count - 1); break
        case Qt.Key_Up:
        case Qt.Key_Down:
            // With the focus in the list its own navigation moves the row; a key forwarded
            // from outside starts by giving the current row the focus.
            if (!activeFocus) {
                moveTo(currentIndex)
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
}
