import QtQuick
import QtQuick.Controls
import Larkspire

// One entry of a scrolling list, used as the list's delegate: its row (the child, which
// sets `focus: true`) kept clear of the list's scroll bar, and a divider below all but the
// last entry. The list hands focus to its current entry and the entry to its row; an entry
// that gains focus, by Tab or by the arrows, becomes the current one and is scrolled into
// view, so focus never lands on a row nobody can see.
FocusScope {
    id: entry

    required property int index
    // How far the divider starts from the leading edge.
    property real dividerInset: 0
    default property alias content: holder.data

    readonly property ListView view: ListView.view
    // The scroll bar is drawn over the list's right edge; rows end where it begins.
    readonly property ScrollBar _bar: view ? view.ScrollBar.vertical : null
    readonly property real _reserve: _bar && _bar.visible && _bar.size < 1 ? _bar.width : 0

    width: view ? view.width : 0
    height: holder.height + (divider.visible ? divider.height : 0)

    onActiveFocusChanged: {
        if (activeFocus && view) {
            view.currentIndex = index
            view.positionViewAtIndex(index, ListView.Contain)
        }
    }

    Column {
        id: holder
        x: entry.LayoutMirroring.enabled ? entry._reserve : 0
        width: entry.width - entry._reserve
    }
    Divider {
        id: divider
        x: holder.x
        y: holder.height
        width: holder.width
        inset: entry.dividerInset
        visible: entry.view !== null && entry.index < entry.view.count - 1
    }
}
