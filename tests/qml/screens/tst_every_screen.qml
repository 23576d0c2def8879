import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Every page and dialog of the shell, opened once through the real components and closed
// again, in both languages: a screen that loads a module that is not there, or binds to
// something that is not, shows up here as a warning, and any warning fails.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "EveryScreen"
        anchors.fill: parent
        when: windowShown

        property var shell: null

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
            failOnWarning(/.?/)
        }

        function push(button) {
            const depth = shell.stack.depth
            mouseClick(button)
            tryVerify(() => shell.stack.depth === depth + 1 && !shell.stack.busy, 5000)
            return shell.stack.currentItem
        }
        function back() {
            const depth = shell.stack.depth
            shell.stack.pop()
            tryVerify(() => shell.stack.depth === depth - 1 && !shell.stack.busy, 5000)
        }
        // Opens a popup that `open` makes, waits for it, closes it with Escape.
        function visitPopup(open, find) {
            open()
            let popup = null
            tryVerify(() => { popup = find(); return popup && popup.opened }, 5000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup || !popup.visible, 5000)
        }

        function test_walk_data() {
            return [{ tag: "en", language: "en" }, { tag: "zh", language: "zh" }]
        }
        function test_walk(data) {
            Fixture.setLanguage(data.language)
            Fixture.setDevices([{ name: "Peer", kind: "mobile", address: "127.0.0.1" }])
            Fixture.upsertTransfer({ id: "s1", peer: "Peer", files: [{ name: "a.txt", size: 5 }], status: TransferStatus.Completed, transferred: 5 })
            shell = createTemporaryObject(shellComponent, root)
            const home = shell.stack.get(0)
            let list = null
            tryVerify(() => { list = findChild(home, "deviceList"); return list && list.count === 1 }, 5000)

            // Send page, and the application's own file dialog on it.
            const send = push(findChild(list.itemAtIndex(0), "deviceRow"))
            visitPopup(() => mouseClick(findChild(send, "addFilesButton")), () => findChild(send, "filePickerDialog"))
            back()

            // Transfers.
            const transfers = push(findChild(home, "transfersButton"))
            verify(findChild(transfers, "transferList"))
            back()

            // Settings and its two dialogs.
            const settings = push(findChild(home, "settingsButton"))
            visitPopup(() => mouseClick(findChild(settings, "displayNameRow")), () => settings.dialog)
            visitPopup(() => mouseClick(findChild(settings, "languageRow")), () => settings.dialog)
            back()

            // An incoming offer's prompt.
            const offer = Fixture.offer("Peer", [{ name: "b.txt", size: 7 }])
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 5000)
            mouseClick(findChild(shell.currentPrompt.footer, "declineButton"))
            tryVerify(() => Fixture.decisionOf(offer) === 1, 5000, "declined")
        }
    }
}
