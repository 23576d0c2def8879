import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Larkspire

// The frame of every screen: keeps the receive server running, hosts the page stack
// with the home page at its bottom, and turns incoming offers into prompts, one at a
// time, oldest first.
FocusScope {
    id: shell

    Material.theme: Ui.dark ? Material.Dark : Material.Light
    Material.primary: Ui.primary
    Material.accent: Ui.primary
    Material.background: Ui.surface
    Material.foreground: Ui.surfaceForeground

    // Reading the server's value is what starts it (and the announcement after it) as
    // soon as the first screen exists, and keeps it alive.
    readonly property var _server: AppState.serverProvider.value
    property bool _showingPrompt: false
    // The prompt on screen, if any.
    property ReceiveDialog currentPrompt: null
    property var _currentRequest: null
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

    function _maybeShowNext(requests) {
        if (_showingPrompt)
            return // the open prompt looks again when it closes
        let request = null
        for (let i = 0; requests && i < requests.length; ++i) {
            if (requests[i] && !requests[i].answered) {
                request = requests[i]
                break
            }
        }
        if (!request)
            return
        if (!stack.Window.window)
            return // not on screen yet; the next change of the queue tries again
        _showingPrompt = true
        let dialog = null
        try {
            dialog = promptComponent.createObject(shell, { request: request })
            if (!dialog)
                throw new Error(promptComponent.errorString())
            _currentRequest = request
            currentPrompt = dialog
            dialog.decided.connect(decision => shell._answer(dialog, request, decision))
            request.withdrawnChanged.connect(() => shell._withdrawn(dialog, request))
            dialog.open()
            promptShown(request)
        } catch (e) {
            _currentRequest = null
            currentPrompt = null
            if (dialog)
                dialog.destroy()
            _recheck()
            throw e
        }
    }

    function _answer(dialog, request, decision) {
        currentPrompt = null
        _currentRequest = null
        dialog.destroy()
        // The keyboard goes back to the page (a prompt that follows takes it when it opens).
        if (stack.currentItem)
            stack.currentItem.forceActiveFocus()
        try {
            AppState.incomingRequestsProvider.notifier.resolve(request, decision)
        } finally {
            _recheck()
        }
    }

    // The sender stopped waiting: the prompt goes, and the snack bar says why.
    function _withdrawn(dialog, request) {
        if (currentPrompt !== dialog)
            return
        showMessage(AppState.localization.l.receiveWithdrawn(request.device.displayName))
        dialog.close()
    }

    // Clears the flag and, when something still waits, shows it in a fresh task after
    // the current one.
    function _recheck() {
        _showingPrompt = false
        const current = AppState.incomingRequestsProvider.value
        for (let i = 0; current && i < current.length; ++i) {
            if (current[i] && !current[i].answered) {
                Qt.callLater(shell._maybeShowNext, current)
                return
            }
        }
    }

    Connections {
        target: AppState.incomingRequestsProvider
        function onChanged() { shell._maybeShowNext(AppState.incomingRequestsProvider.value) }
    }

    Component.onCompleted: _maybeShowNext(AppState.incomingRequestsProvider.value)
    // A prompt that goes away with the window counts as declined.
    Component.onDestruction: {
        if (_currentRequest && !_currentRequest.answered)
            AppState.incomingRequestsProvider.notifier.resolve(_currentRequest, 1)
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
