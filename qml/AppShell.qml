import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Larkspire

// The frame of every screen: keeps the receive server running, hosts the page stack
// with the home page at its bottom, and shows the prompt for the incoming offer that its
// queue puts up, one at a time, oldest first.
FocusScope {
    id: shell

    Material.theme: Ui.dark ? Material.Dark : Material.Light
    Material.primary: Ui.primary
    Material.accent: Ui.primary
    Material.background: Ui.surface
    Material.foreground: Ui.surfaceForeground

    // Popups that Qt puts on the window's overlay itself (tooltips) take their colours from
    // the window rather than from the shell: the window carries our accent too.
    readonly property var _windowStyle: Window.window ? Window.window.Material : null
    Binding { target: shell._windowStyle; property: "accent"; value: Ui.primary; when: shell._windowStyle !== null }
    Binding { target: shell._windowStyle; property: "primary"; value: Ui.primary; when: shell._windowStyle !== null }

    // Reading the server's value is what starts it (and the announcement after it) as
    // soon as the first screen exists, and keeps it alive.
    readonly property var _server: AppState.serverProvider.value
    // True from the moment an offer is up for a prompt until its answer is in.
    readonly property bool _showingPrompt: prompts.current !== null
    // The prompt on screen, if any.
    property ReceiveDialog currentPrompt: null
    readonly property alias stack: stack

    // A prompt opened for `request` (tests follow the order of prompts through it).
    signal promptShown(var request)

    // One page back, unless the home page is showing or a page is on its way.
    function goBack() {
        if (stack.depth > 1 && !stack.busy)
            stack.pop()
    }

    function showMessage(text) {
        snackBar.show(text)
    }

    function _showPrompt(request) {
        const dialog = promptComponent.createObject(shell, { request: request })
        if (!dialog) {
            // Nothing to answer with: the offer is declined rather than left waiting.
            prompts.answer(Decision.Reject)
            throw new Error(promptComponent.errorString())
        }
        currentPrompt = dialog
        dialog.finished.connect(decision => shell._answer(dialog, decision))
        dialog.open()
        promptShown(request)
    }

    function _answer(dialog, decision) {
        currentPrompt = null
        dialog.destroy()
        // The keyboard goes back to the page (a prompt that follows takes it when it opens).
        if (stack.currentItem)
            stack.currentItem.forceActiveFocus()
        prompts.answer(decision)
    }

    // Which offer to ask about, one at a time, oldest first.
    ReceivePromptQueue {
        id: prompts
        notifier: AppState.incomingRequestsProvider.notifier
        // Not on screen yet: the offers wait.
        active: stack.Window.window !== null
        onCurrentChanged: {
            if (current)
                shell._showPrompt(current)
        }
        // The sender stopped waiting: the prompt goes, and the snack bar says why.
        onCurrentWithdrawn: request => {
            shell.showMessage(AppState.localization.l.receiveWithdrawn(request.device.displayName))
            if (shell.currentPrompt)
                shell.currentPrompt.close()
        }
    }

    Component {
        id: promptComponent
        ReceiveDialog {}
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        focus: true
        // The page on top takes the keyboard, so its keys work without a click first (and
        // the home page's focused row gets its focus back on return); an open prompt keeps
        // it (a finished send closes its page behind the prompt) and hands it back on close.
        onCurrentItemChanged: {
            if (!currentItem)
                return
            if (shell._showingPrompt)
                currentItem.focus = true
            else
                currentItem.forceActiveFocus()
        }
        initialItem: HomePage {
            onMessageRequested: text => shell.showMessage(text)
        }
        // Back from any pushed page with the back key, Alt+Left, Escape or Backspace. A text
        // field claims Backspace for itself before a shortcut sees it, and an open dialog
        // blocks the window's shortcuts, so neither goes back by accident. The keys are
        // spelled out: the platform's Back sequence may already hold Backspace, and one key
        // bound twice would trigger nothing.
        Shortcut {
            sequences: ["Alt+Left", "Back", "Escape", "Backspace"]
            enabled: stack.depth > 1 && !shell._showingPrompt
            onActivated: shell.goBack()
        }
    }

    // The mouse's back button, wherever the pointer is over the pages. It takes no other
    // button, so clicks go through to what is below.
    MouseArea {
        objectName: "backButtonArea"
        anchors.fill: stack
        acceptedButtons: Qt.BackButton
        enabled: stack.depth > 1 && !shell._showingPrompt
        onClicked: shell.goBack()
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }
}
