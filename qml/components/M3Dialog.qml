import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Larkspire

// The frame every dialog of the application shares: modal over the theme's scrim, centred
// in the window, the Material 3 container shape, and `finished(outcome)` exactly once, when
// it has closed, however it was closed.
// It answers the keyboard as desktop dialogs do. Enter (the main key or the keypad's)
// presses `defaultButton` unless the focused control takes Enter itself (a button or an
// option claims it); a text field's Enter counts as the default button's. Escape presses
// `dismissButton`, or just closes a dialog that has none, so every way out runs the same
// code as the button a user sees. Escape is handled here rather than by the popup's close
// policy: two handlers of one key would cancel each other out.
Dialog {
    id: dialog

    // The filled (or only affirmative) button.
    property T.AbstractButton defaultButton: null
    // The button that backs out: Cancel, Decline, Later.
    property T.AbstractButton dismissButton: null
    // What `finished` hands back; a dialog sets it before it closes.
    property var outcome: undefined
    // The widest its content grows; a narrower window keeps a margin on either side.
    property int maximumContentWidth: 360
    property bool _finished: false

    signal finished(var outcome)

    function _press(button) {
        if (button && button.visible && button.enabled)
            button.clicked()
    }

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    parent: Overlay.overlay
    anchors.centerIn: parent
    // Popups take their style from the overlay, not from whatever opened them.
    Material.theme: Ui.dark ? Material.Dark : Material.Light
    Material.accent: Ui.primary
    Material.primary: Ui.primary
    Material.background: Ui.surfaceContainerHigh
    Material.foreground: Ui.surfaceForeground
    padding: Ui.dialogPadding
    contentWidth: Math.min(maximumContentWidth,
                           parent ? parent.width - 2 * Ui.dialogMargin - leftPadding - rightPadding : maximumContentWidth)

    onClosed: {
        if (_finished)
            return
        _finished = true
        finished(outcome)
    }

    Overlay.modal: Rectangle { color: Ui.modalScrim }

    background: Rectangle {
        radius: Ui.dialogRadius
        color: Ui.surfaceContainerHigh
    }

    // Held as properties rather than children: a dialog's children are reparented into its
    // content item, which the dialogs built on this one replace.
    property Shortcut _enterShortcut: Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened && dialog.defaultButton !== null
        onActivated: dialog._press(dialog.defaultButton)
    }
    property Shortcut _escapeShortcut: Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: dialog.opened
        onActivated: {
            if (dialog.dismissButton)
                dialog._press(dialog.dismissButton)
            else
                dialog.close()
        }
    }
}
