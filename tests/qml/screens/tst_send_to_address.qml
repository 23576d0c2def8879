import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Reaching a peer by address from the home page: the dialog's answers against real
// listeners on loopback, remembered devices in the list, help when nobody is found.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    TestCase {
        name: "SendToAddress"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openHome() {
            const shell = createTemporaryObject(shellComponent, root)
            verify(shell)
            return shell
        }

        function visibleChild(item, name) {
            let found = null
            tryVerify(() => { found = findChild(item, name); return found !== null && found.visible }, 5000, name)
            return found
        }

        function openDialog(shell) {
            const home = shell.stack.get(0)
            visibleChild(home, "selfBanner")
            mouseClick(findChild(home, "sendToAddressButton"))
            const dialog = home.addressDialog
            verify(dialog)
            tryVerify(() => dialog.opened)
            return dialog
        }

        function test_each_failure_is_told_and_the_dialog_stays_data() {
            return [
                { tag: "not an address", text: () => "300.1.2.3",
                  shows: "Not a valid address. Type an IPv4 address such as 192.168.1.20 or a host name, optionally followed by :port." },
                { tag: "refused", text: () => "127.0.0.1:" + Fixture.closedPort(),
                  shows: "Connection refused: nothing is listening on that port, or a firewall blocks it." },
                { tag: "not ours", text: () => "127.0.0.1:" + Fixture.foreignServerPort(),
                  shows: "Something answers there, but it is not a Larkspire Duzi device." },
                { tag: "no answer", text: () => "127.0.0.1:" + Fixture.silentPeerPort(),
                  shows: "No answer. The device may be off, on another network, or behind a firewall." },
            ]
        }
        function test_each_failure_is_told_and_the_dialog_stays(data) {
            const shell = openHome()
            const dialog = openDialog(shell)
            dialog.reach.limitMs = 400
            dialog.text = data.text()
            dialog.connectNow()
            const error = visibleChild(dialog.contentItem, "addressError")
            compare(error.text, data.shows)
            verify(dialog.opened)
            compare(shell.stack.depth, 1)
            // Typing again clears the reason.
            const field = findChild(dialog.contentItem, "addressField")
            field.forceActiveFocus()
            keyClick(Qt.Key_1)
            tryVerify(() => !error.visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible && shell.stack.get(0).addressDialog === null)
        }

        function test_a_reached_device_opens_the_send_page_and_is_remembered() {
            Fixture.useLoopbackServer()
            Fixture.setDevices([])
            const shell = openHome()
            tryVerify(() => Fixture.serverPort() > 0)
            const dialog = openDialog(shell)
            const field = findChild(dialog.contentItem, "addressField")
            dialog.text = "127.0.0.1:" + Fixture.serverPort()
            field.forceActiveFocus()
            keyClick(Qt.Key_Return) // Enter in the field connects
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy, 5000)
            compare(shell.stack.currentItem.objectName, "sendPage")
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Test PC\u2069")
            compare(shell.stack.get(0).addressDialog, null)

            keyClick(Qt.Key_Left, Qt.AltModifier)
            tryVerify(() => shell.stack.depth === 1 && !shell.stack.busy)
            const list = visibleChild(shell.stack.get(0), "deviceList")
            compare(list.count, 1)
            const row = findChild(list.itemAtIndex(0), "rememberedRow")
            verify(row)
            compare(findChild(row, "rowSubtitle").text, "127.0.0.1:" + Fixture.serverPort() + " · \u2068added by address\u2069")
            // Forgetting takes it off the list for good.
            mouseClick(findChild(row, "forgetButton"))
            visibleChild(shell.stack.get(0), "emptyState")
            compare(AppState.rememberedDevices.entries.length, 0)
        }

        function test_remembered_devices_are_checked_while_the_page_shows() {
            Fixture.useLoopbackServer()
            Fixture.setDevices([{ name: "Phone", kind: "mobile", address: "10.0.0.2" }])
            const gonePort = Fixture.closedPort()
            Fixture.rememberDevice("Gone NAS", "127.0.0.1", gonePort, "gone-id")
            const shell = openHome()
            tryVerify(() => Fixture.serverPort() > 0)
            Fixture.rememberDevice("Loopback", "127.0.0.1", Fixture.serverPort())
            AppState.rememberedDevices.setChecking(false) // the next showing checks again
            AppState.rememberedDevices.setChecking(true)
            const list = visibleChild(shell.stack.get(0), "deviceList")
            tryCompare(list, "count", 3)
            // Discovered first, then the remembered ones (rows are made anew as checks come in).
            const subtitle = index => findChild(list.itemAtIndex(index), "rowSubtitle").text
            verify(findChild(list.itemAtIndex(0), "deviceRow"))
            tryCompare(list, "count", 3)
            tryVerify(() => subtitle(1) === "127.0.0.1:" + gonePort + " · \u2068unreachable\u2069", 5000, subtitle(1))
            compare(subtitle(2), "127.0.0.1:" + Fixture.serverPort() + " · \u2068added by address\u2069")
            const gone = findChild(list.itemAtIndex(1), "rememberedRow")
            // Still on the list and still one tap away.
            mouseClick(gone)
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Gone NAS\u2069")
        }

        function test_help_when_nobody_is_found() {
            Fixture.setDevices([])
            const shell = openHome()
            const home = shell.stack.get(0)
            visibleChild(home, "emptyState")
            home.nobodyFoundDelay = 200
            const help = visibleChild(home, "nobodyFound")
            compare(findChild(help, "infoTitle").text, "Nobody found")
            verify(findChild(help, "infoText").text.indexOf("TCP 53317 and UDP 5353") >= 0)
            mouseClick(visibleChild(help, "nobodyFoundSendToAddress"))
            tryVerify(() => home.addressDialog !== null && home.addressDialog.opened)
        }
    }
}
