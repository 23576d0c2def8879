import QtQuick
import QtQuick.Controls
import Larkspire

// A dialog's buttons (its children), at the trailing end below the content. When they do
// not fit side by side (a narrow window, long words) they stack, right-aligned and each as
// wide as the dialog, the last (main) action on top.
Control {
    id: control

    default property alias buttons: box.data
    readonly property bool stacked: rowWidth > availableWidth
    // The width the visible buttons take side by side.
    readonly property real rowWidth: {
        let width = 0
        let count = 0
        for (let i = 0; i < box.children.length; ++i) {
            const child = box.children[i]
            if (!child.visible)
                continue
            width += child.implicitWidth
            ++count
        }
        return width + Math.max(0, count - 1) * Ui.spacingSmall
    }

    function _shown() {
        const shown = []
        for (let i = 0; i < box.children.length; ++i) {
            if (box.children[i].visible)
                shown.push(box.children[i])
        }
        return shown
    }

    // Places the buttons for the current form: one row from the trailing end, or one
    // column with the last button on top.
    function _arrange() {
        const shown = _shown()
        let height = 0
        if (stacked) {
            for (let i = shown.length - 1; i >= 0; --i) {
                const button = shown[i]
                button.x = 0
                button.y = height
                button.width = box.width
                height += button.implicitHeight + Ui.spacingSmall
            }
            height = Math.max(0, height - Ui.spacingSmall)
        } else {
            let x = box.width
            for (let i = shown.length - 1; i >= 0; --i) {
                const button = shown[i]
                button.width = button.implicitWidth
                x -= button.width
                button.x = x
                button.y = 0
                x -= Ui.spacingSmall
                height = Math.max(height, button.implicitHeight)
            }
        }
        box.implicitHeight = height
    }

    onStackedChanged: _arrange()
    // A button shown or hidden (the dialog's form) moves the others.
    onRowWidthChanged: _arrange()
    Component.onCompleted: _arrange()

    // Never widens the dialog: the dialog's content decides its width, and the buttons
    // stack within it.
    implicitWidth: 0
    padding: Ui.dialogPadding
    topPadding: 0
    contentItem: Item {
        id: box
        onWidthChanged: control._arrange()
        onChildrenChanged: control._arrange()
    }
}
