import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The real send page sends to this device's own receive server on loopback; the shell
// prompts for the offer and the test answers it like a user.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }
    Component {
        id: pickerComponent
        QtObject {
            property var files: []
            property var selectedFiles: []
            signal accepted()
            function open() {
                selectedFiles = files.map(path => "file://" + path)
                accepted()
            }
        }
    }

    TestCase {
        id: testCase
        name: "EndToEnd"
        anchors.fill: parent
        when: windowShown

        property var shell: null
        property var files: []

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
            Fixture.useLoopbackServer()
            shell = createTemporaryObject(shellComponent, root)
            tryVerify(() => Fixture.serverPort() > 0, 10000, "the shell starts the server")
            Fixture.setDevices([{ name: "Myself", kind: "desktop", address: "127.0.0.1", port: Fixture.serverPort() }])
            files = [Fixture.makeFile("first.txt", 70000), Fixture.makeFile("second.txt", 12)]
        }

        // Opens the send page for the one peer from the home page, adds the files and
        // presses send; returns the page.
        function sendFromHome() {
            const home = shell.stack.get(0)
            let list = null
            tryVerify(() => { list = findChild(home, "deviceList"); return list !== null && list.count === 1 })
            mouseClick(findChild(list.itemAtIndex(0), "deviceRow"))
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            const page = shell.stack.currentItem
            page.filePicker = createTemporaryObject(pickerComponent, root, { files: files })
            mouseClick(findChild(page, "addFilesButton"))
            mouseClick(findChild(page, "sendButton"))
            verify(page.controller.sending, page.controller.error + " / " + page.controller.files)
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 10000, "the offer is prompted")
            compare(findChild(shell.currentPrompt.contentItem, "receiveTitle").text, "\u2068Test PC\u2069 wants to send you files")
            compare(findChild(shell.currentPrompt.contentItem, "receiveSummary").text, "2 files · 68 KB")
            return page
        }

        function test_accepted_files_arrive_and_the_page_closes() {
            sendFromHome()
            mouseClick(findChild(shell.currentPrompt.footer, "acceptButton"))
            tryVerify(() => shell.stack.depth === 1, 10000, "the send page closes after success")
            compare(findChild(shell, "snackBarText").text, "Sent successfully")
            // Sent to itself: the store holds the incoming record and the outgoing one.
            for (const direction of [TransferDirection.Incoming, TransferDirection.Outgoing]) {
                const records = AppState.transfersProvider.value.filter(t => t.direction === direction)
                compare(records.length, 1)
                compare(records[0].status, TransferStatus.Completed)
                compare(records[0].transferredBytes, 70012)
            }
            compare(Fixture.receivedFile("first.txt"), Fixture.fileContents(files[0]))
            compare(Fixture.receivedFile("second.txt"), Fixture.fileContents(files[1]))
        }

        function test_a_declined_offer_shows_the_decline_and_keeps_the_files() {
            const page = sendFromHome()
            mouseClick(findChild(shell.currentPrompt.footer, "declineButton"))
            tryVerify(() => !page.controller.sending, 10000)
            compare(findChild(page, "sendError").text, "Recipient rejected the transfer")
            compare(page.controller.files.length, 2)
            compare(shell.stack.depth, 2)
            compare(AppState.transfersProvider.value[0].status, TransferStatus.Rejected)
        }

        // Leaving cancels the send, which hangs up on the receiver: its prompt withdraws.
        function test_leaving_while_the_peer_decides_withdraws_the_offer() {
            sendFromHome()
            const sender = shell.currentPrompt.device.displayName
            shell.stack.pop()
            tryCompare(shell, "_showingPrompt", false, 5000)
            compare(shell.currentPrompt, null)
            compare(findChild(shell, "snackBarText").text, AppState.localization.l.receiveWithdrawn(sender))
            // Nothing came in; the send is kept as cancelled.
            const records = AppState.transfersProvider.value
            compare(records.length, 1)
            compare(records[0].direction, TransferDirection.Outgoing)
            compare(records[0].status, TransferStatus.Cancelled)
            compare(Fixture.receivedFile("first.txt"), "")
        }
    }
}
