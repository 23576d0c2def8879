import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The window driven from the keyboard (and the mouse's back button): leaving pushed pages,
// and focus that moves through long lists and keeps the focused row in sight.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }
    // A pushed page with a text field, as a page that asks for text would have.
    Component {
        id: textPageComponent
        Page {
            TextField { id: field; objectName: "field"; text: "abc"; cursorPosition: 3; focus: true }
        }
    }

    TestCase {
        id: testCase
        name: "Keyboard"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openShell() {
            const shell = createTemporaryObject(shellComponent, root)
            verify(shell)
            return shell
        }
        function settled(shell, depth) {
            tryVerify(() => shell.stack.depth === depth && !shell.stack.busy, 5000)
        }
        function devices(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push({ name: "Peer " + i, kind: "desktop", address: "10.0.0." + (i + 1) })
            return list
        }
        // The index in `list` of the row named `name` that has the active focus, or -1.
        function focusedIndex(list, name) {
            const focused = root.Window.activeFocusItem
            if (!focused || focused.objectName !== name)
                return -1
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && findChild(item, name) === focused)
                    return i
            }
            return -1
        }
        // Whether `item` lies wholly inside the visible part of `list`.
        function inView(item, list) {
            const top = item.mapToItem(list, 0, 0).y
            return top >= -0.5 && top + item.height <= list.height + 0.5
        }

        // Pages ------------------------------------------------------------------------------

        function test_leaving_a_pushed_page_data() {
            const escape = () => keyClick(Qt.Key_Escape)
            const backspace = () => keyClick(Qt.Key_Backspace)
            const altLeft = () => keyClick(Qt.Key_Left, Qt.AltModifier)
            const mouseBack = shell => mouseClick(shell, shell.width / 2, shell.height / 2, Qt.BackButton)
            const send = shell => shell.stack.get(0).openSendPage(Fixture.device("Box"))
            const transfers = shell => shell.stack.get(0).openTransfers()
            const settings = shell => shell.stack.get(0).openSettings()
            return [
                { tag: "send, escape", open: send, press: escape, back: true },
                { tag: "send, backspace", open: send, press: backspace, back: true },
                { tag: "send, mouse back", open: send, press: mouseBack, back: true },
                { tag: "transfers, escape", open: transfers, press: escape, back: true },
                { tag: "transfers, backspace", open: transfers, press: backspace, back: true },
                { tag: "transfers, alt+left", open: transfers, press: altLeft, back: true },
                { tag: "transfers, mouse back", open: transfers, press: mouseBack, back: true },
                { tag: "settings, escape", open: settings, press: escape, back: true },
                { tag: "settings, backspace", open: settings, press: backspace, back: true },
                { tag: "settings, mouse back", open: settings, press: mouseBack, back: true },
                // Backspace in a text field edits the text and stays.
                { tag: "text field, backspace", open: shell => shell.stack.push(textPageComponent),
                  before: shell => findChild(shell.stack.currentItem, "field").forceActiveFocus(),
                  press: backspace, back: false, check: shell => compare(findChild(shell.stack.currentItem, "field").text, "ab") },
                // Escape in a dialog over a page closes the dialog, not the page.
                { tag: "rename dialog, escape", open: settings, press: escape, back: false,
                  before: shell => {
                      const page = shell.stack.currentItem
                      tryVerify(() => findChild(page, "displayNameRow") !== null, 5000)
                      mouseClick(findChild(page, "displayNameRow"))
                      tryVerify(() => page.dialog !== null && page.dialog.opened)
                  },
                  check: shell => tryVerify(() => shell.stack.currentItem.dialog === null) },
            ]
        }
        function test_leaving_a_pushed_page(data) {
            const shell = openShell()
            data.open(shell)
            settled(shell, 2)
            if (data.before)
                data.before(shell)
            data.press(shell)
            if (data.back) {
                settled(shell, 1)
            } else {
                data.check(shell)
                wait(50)
                compare(shell.stack.depth, 2)
            }
        }

        // A prompt that arrives over another dialog takes Enter and Escape; the dialog below
        // keeps its own for when the prompt has gone.
        function test_keys_go_to_the_topmost_dialog() {
            const shell = openShell()
            shell.stack.get(0).openSettings()
            settled(shell, 2)
            const page = shell.stack.currentItem
            tryVerify(() => findChild(page, "displayNameRow") !== null, 5000)
            mouseClick(findChild(page, "displayNameRow"))
            tryVerify(() => page.dialog !== null && page.dialog.opened)
            const rename = page.dialog

            const request = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 5000)
            keyClick(Qt.Key_Return)
            tryCompare(shell, "_showingPrompt", false)
            compare(Fixture.decisionOf(request), 0)
            verify(rename.opened)
            compare(AppState.identityProvider.value.displayName, "Test PC")

            keyClick(Qt.Key_Escape)
            tryVerify(() => page.dialog === null)
            compare(shell.stack.depth, 2)
        }

        function test_home_keys_and_mouse_back_do_nothing() {
            const shell = openShell()
            settled(shell, 1)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Backspace)
            mouseClick(shell, shell.width / 2, shell.height / 2, Qt.BackButton)
            wait(50)
            compare(shell.stack.depth, 1)
            compare(shell.stack.currentItem.objectName, "homePage")
        }

        // Lists ------------------------------------------------------------------------------

        function test_focus_moving_down_the_device_list_keeps_the_row_in_view() {
            Fixture.setDevices(devices(30))
            const shell = openShell()
            const home = shell.stack.get(0)
            let list = null
            tryVerify(() => (list = findChild(home, "deviceList")) !== null && list.count === 30, 5000)
            findChild(home, "settingsButton").forceActiveFocus()
            // Tab through the rows until well below the fold.
            let index = -1
            for (let i = 0; i < 20 && index < 15; ++i) {
                keyClick(Qt.Key_Tab)
                index = focusedIndex(list, "deviceRow")
                verify(index >= 0, "Tab " + (i + 1) + " lands on a row")
                verify(inView(root.Window.activeFocusItem, list), "row " + index + " is in view")
            }
            compare(index, 15)
            verify(list.contentY > 0)
            // The arrows move the focus on from where Tab left it, and keep it in view too.
            for (let i = 1; i <= 10; ++i) {
                keyClick(Qt.Key_Down)
                compare(focusedIndex(list, "deviceRow"), 15 + i)
                verify(inView(root.Window.activeFocusItem, list))
            }
            keyClick(Qt.Key_Up)
            compare(focusedIndex(list, "deviceRow"), 24)
            // Paging and the ends, as on the transfers page.
            for (const step of [{ key: Qt.Key_End, index: 29 }, { key: Qt.Key_Home, index: 0 },
                                { key: Qt.Key_PageDown, atLeast: 2 }, { key: Qt.Key_PageUp, index: 0 },
                                { key: Qt.Key_End, index: 29 }, { key: Qt.Key_Up, index: 28 },
                                { key: Qt.Key_Up, index: 27 }, { key: Qt.Key_Up, index: 26 },
                                { key: Qt.Key_Up, index: 25 }, { key: Qt.Key_Up, index: 24 }]) {
                keyClick(step.key)
                const index = focusedIndex(list, "deviceRow")
                if (step.atLeast)
                    verify(index >= step.atLeast, "Page Down went to " + index)
                else
                    compare(index, step.index)
                verify(inView(root.Window.activeFocusItem, list))
            }
            // Enter still opens the focused peer.
            keyClick(Qt.Key_Return)
            settled(shell, 2)
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Peer 24\u2069")
        }

        function test_the_transfers_list_walks_and_pages_from_the_keyboard() {
            for (let i = 0; i < 40; ++i)
                Fixture.upsertTransfer({ id: "s" + i, peer: "Alice", files: [{ name: "file" + i + ".txt", size: 10 }], status: 3 })
            const shell = openShell()
            // Opened from the keyboard, as a keyboard user would.
            findChild(shell.stack.get(0), "transfersButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            settled(shell, 2)
            const list = findChild(shell.stack.currentItem, "transferList")
            compare(list.count, 40)

            const steps = [
                { key: Qt.Key_End, index: 39 },
                { key: Qt.Key_Home, index: 0 },
                { key: Qt.Key_Down, index: 1 },
                { key: Qt.Key_PageDown, more: 1 },
                { key: Qt.Key_PageDown, more: 1 },
                { key: Qt.Key_Up, less: 1 },
                { key: Qt.Key_PageUp, less: 1 },
            ]
            let last = -1
            for (const step of steps) {
                keyClick(step.key)
                const index = focusedIndex(list, "transferRow")
                verify(index >= 0, "a row has the focus after key " + step.key)
                if (step.index !== undefined)
                    compare(index, step.index)
                if (step.more)
                    verify(index > last + 1, "Page Down moves by more than one row")
                if (step.less)
                    verify(index < last)
                verify(inView(root.Window.activeFocusItem, list), "row " + index + " is in view")
                last = index
            }
            // The ring shows where the keyboard is.
            verify(findChild(list.itemAtIndex(last), "transferRow").focusRing)
        }

        function test_tab_reaches_the_transfer_rows() {
            Fixture.upsertTransfer({ id: "s1", peer: "Alice", files: [{ name: "a.txt", size: 1 }], status: 3 })
            const shell = openShell()
            shell.stack.get(0).openTransfers()
            settled(shell, 2)
            findChild(shell.stack.currentItem, "backButton").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            // "Clear finished" in the bar first, then the rows.
            verify(findChild(shell.stack.currentItem, "clearFinishedButton").activeFocus)
            keyClick(Qt.Key_Tab)
            compare(focusedIndex(findChild(shell.stack.currentItem, "transferList"), "transferRow"), 0)
        }
    }
}
