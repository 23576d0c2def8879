import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The send page's list and its two states (idle, sending), with the real send client
// talking to loopback peers.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: pickerComponent
        // Stands in for the platform's file dialog: each open() "chooses" the next files.
        QtObject {
            property var picks: []
            property var selectedFiles: []
            property int opened: 0
            signal accepted()
            function open() {
                ++opened
                selectedFiles = picks.shift().map(path => "file://" + path)
                accepted()
            }
        }
    }
    Component {
        id: pageComponent
        SendPage { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "SendPage"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
            // The home page has loaded the identity before any send page opens.
            tryVerify(() => AppState.identityProvider.hasValue)
        }

        function openPage(port, picks) {
            const picker = createTemporaryObject(pickerComponent, root, { picks: picks })
            const page = createTemporaryObject(pageComponent, root, {
                device: Fixture.device("Peer", "127.0.0.1", port),
                filePicker: picker
            })
            verify(page)
            return page
        }

        function child(page, name) {
            const item = findChild(page, name)
            verify(item, name)
            return item
        }

        function rows(page) {
            const list = child(page, "sendFileList")
            const titles = []
            for (let i = 0; i < list.count; ++i)
                titles.push(findChild(list.itemAtIndex(i), "rowTitle").text)
            return titles
        }

        function test_a_file_is_listed_once_data() {
            const a = Fixture.makeFile("a.txt", 3)
            const b = Fixture.makeFile("b.txt", 4)
            return [
                { tag: "twice in one pick", picks: [[a, a]], expected: ["a.txt"] },
                { tag: "again in a later pick", picks: [[a], [b, a]], expected: ["a.txt", "b.txt"] },
            ]
        }
        function test_a_file_is_listed_once(data) {
            const page = openPage(1, data.picks)
            for (let i = 0; i < data.picks.length; ++i)
                mouseClick(child(page, "addFilesButton"))
            compare(rows(page), data.expected)
        }

        function test_removing_the_last_file_leaves_nothing_to_send() {
            const a = Fixture.makeFile("a.txt", 3)
            const page = openPage(1, [[a]])
            mouseClick(child(page, "addFilesButton"))
            const send = child(page, "sendButton")
            verify(send.enabled)
            compare(send.text, "Send (3 B)")
            mouseClick(findChild(child(page, "sendFileList").itemAtIndex(0), "removeFileButton"))
            compare(rows(page), [])
            verify(child(page, "sendEmpty").visible)
            verify(!send.enabled)
        }

        function test_send_button_label_data() {
            return [
                { tag: "english", language: "en", expected: "Send (1.5 KB)" },
                { tag: "chinese, full-width parentheses", language: "zh", expected: "发送（1.5 KB）" },
            ]
        }
        function test_send_button_label(data) {
            Fixture.setLanguage(data.language)
            const page = openPage(1, [[Fixture.makeFile("a.bin", 1000), Fixture.makeFile("b.bin", 536)]])
            mouseClick(child(page, "addFilesButton"))
            compare(child(page, "sendButton").text, data.expected)
        }

        // A file that changes after it was picked shows its new size (row and total) once
        // the page is laid out again.
        function test_sizes_follow_the_file_on_each_layout() {
            const path = Fixture.makeFile("grows.bin", 1000)
            const page = openPage(1, [[path]])
            mouseClick(child(page, "addFilesButton"))
            const list = child(page, "sendFileList")
            tryVerify(() => list.itemAtIndex(0) !== null)
            compare(findChild(list.itemAtIndex(0), "rowSubtitle").text, "1000 B")
            compare(child(page, "sendButton").text, "Send (1000 B)")
            // The row's button says which file it removes.
            compare(findChild(list.itemAtIndex(0), "removeFileButton").Accessible.name, "Remove \u2068grows.bin\u2069")

            Fixture.makeFile("grows.bin", 3072)
            page.anchors.fill = undefined
            page.width = root.width - 40
            compare(findChild(list.itemAtIndex(0), "rowSubtitle").text, "3.0 KB")
            compare(child(page, "sendButton").text, "Send (3.0 KB)")
        }

        function test_the_list_is_frozen_while_sending_and_leaving_cancels() {
            const a = Fixture.makeFile("a.txt", 3)
            const b = Fixture.makeFile("b.txt", 4)
            const page = openPage(Fixture.silentPeerPort(), [[a], [b]])
            const picker = page.filePicker
            mouseClick(child(page, "addFilesButton"))
            mouseClick(child(page, "sendButton"))
            verify(page.controller.sending)
            tryVerify(() => Fixture.silentPeerConnections() === 1, 5000)
            const send = child(page, "sendButton")
            compare(send.text, "Sending…")
            verify(!send.enabled)
            verify(!child(page, "addFilesButton").enabled)
            verify(!findChild(child(page, "sendFileList").itemAtIndex(0), "removeFileButton").visible)

            // Neither the buttons nor the operations themselves change anything now; Cancel
            // stands where "Add files" was.
            verify(!child(page, "addFilesButton").visible)
            verify(child(page, "cancelSendButton").visible)
            page.pick()
            compare(picker.opened, 1) // only the pick before sending
            page.controller.addPaths([b])
            page.controller.remove(0)
            page.controller.start()
            compare(rows(page), ["a.txt"])
            compare(Fixture.silentPeerConnections(), 1)

            page.destroy()
            tryVerify(() => Fixture.silentPeerConnections() === 0, 5000)
        }

        function test_an_error_stays_until_the_next_send() {
            const a = Fixture.makeFile("a.txt", 3)
            const b = Fixture.makeFile("b.txt", 4)
            const page = openPage(Fixture.closedPort(), [[a], [b]])
            mouseClick(child(page, "addFilesButton"))
            mouseClick(child(page, "sendButton"))
            tryVerify(() => !page.controller.sending, 10000)
            const error = child(page, "sendError")
            verify(error.visible)
            // A common failure in the user's words, not the system's.
            compare(error.text, "The other device refused the connection")
            compare(error.color, Ui.error)
            const shown = error.text

            mouseClick(child(page, "addFilesButton"))
            compare(rows(page), ["a.txt", "b.txt"])
            compare(error.text, shown)

            mouseClick(child(page, "sendButton"))
            verify(page.controller.sending)
            verify(!error.visible)
            tryVerify(() => !page.controller.sending, 10000)
            verify(error.visible)
        }

        function test_a_file_that_vanished_fails_the_send() {
            const a = Fixture.makeFile("gone.txt", 3)
            const page = openPage(Fixture.silentPeerPort(), [[a]])
            mouseClick(child(page, "addFilesButton"))
            Fixture.removeFile(a)
            mouseClick(child(page, "sendButton"))
            tryVerify(() => !page.controller.sending, 10000)
            verify(child(page, "sendError").text.startsWith("Error: "))
            compare(rows(page), ["gone.txt"])
        }

        // Dropped files arrive as URLs like picked ones: only local files are added.
        function test_only_local_files_are_added_from_urls() {
            const a = Fixture.makeFile("a.txt", 3)
            const folder = a.substring(0, a.lastIndexOf("/"))
            const page = openPage(1, [])
            page.controller.add(["file://" + a, "https://example.invalid/b.txt", "file://" + folder, "file://" + a])
            compare(rows(page), ["a.txt"])
        }

        // A real send to the real receive server on loopback: the waiting words until the
        // peer's user accepts, then figures that end at the whole size.
        function test_a_real_send_shows_its_stage_and_progress() {
            Fixture.useLoopbackServer()
            tryVerify(() => Fixture.serverPort() > 0, 10000)
            const a = Fixture.makeFile("big.bin", 3 * 1024 * 1024)
            const b = Fixture.makeFile("small.txt", 10)
            const page = openPage(Fixture.serverPort(), [[a, b]])
            mouseClick(child(page, "addFilesButton"))
            const seen = []
            page.controller.progressChanged.connect(() => seen.push(page.controller.doneBytes))
            mouseClick(child(page, "sendButton"))
            tryVerify(() => AppState.incomingRequestsProvider.value.length === 1, 5000)
            compare(page.controller.stage, SendController.Waiting)
            compare(child(page, "sendStage").text, "Waiting for \u2068Peer\u2069 to accept…")
            verify(child(page, "cancelSendButton").visible)
            verify(!child(page, "sendProgressBar").visible)

            let succeeded = false
            page.controller.succeeded.connect(() => succeeded = true)
            verify(Fixture.answerOffer(true))
            tryVerify(() => succeeded, 10000)
            compare(page.controller.acceptedBytes, 3 * 1024 * 1024 + 10)
            compare(page.controller.doneBytes, page.controller.acceptedBytes)
            compare(page.controller.currentFile, "small.txt")
            // Counts only grow, and the last one published is the whole.
            verify(seen.length >= 2)
            for (let i = 1; i < seen.length; ++i)
                verify(seen[i] >= seen[i - 1], "progress went back at " + i)
            compare(seen[seen.length - 1], 3 * 1024 * 1024 + 10)
            compare(Fixture.receivedFile("small.txt"), Fixture.fileContents(b))
        }

        function test_the_figures_in_words_data() {
            return [
                { tag: "english", language: "en", bytes: "1.5 MB of 3.0 MB · 50%", file: "\u2068a.bin\u2069 · 1.5 MB of 3.0 MB" },
                { tag: "chinese", language: "zh", bytes: "1.5 MB / 3.0 MB · 50%", file: "\u2068a.bin\u2069 · 1.5 MB / 3.0 MB" },
            ]
        }
        function test_the_figures_in_words(data) {
            Fixture.setLanguage(data.language)
            const l = AppState.localization.l
            compare(l.progressBytes(Format.bytes(1572864), Format.bytes(3145728), 50), data.bytes)
            compare(l.progressFile("a.bin", Format.bytes(1572864), Format.bytes(3145728)), data.file)
            compare(Format.duration(7), "0:07")
            compare(Format.duration(3723), "1:02:03")
        }

        // Cancel while the peer decides and while the bytes flow: at once back to idle with
        // the files listed and a neutral word; the receiver hears of it and keeps nothing.
        function test_cancel_data() {
            return [
                { tag: "while waiting", midway: false },
                { tag: "while sending", midway: true },
            ]
        }
        function test_cancel(data) {
            Fixture.useLoopbackServer()
            tryVerify(() => Fixture.serverPort() > 0, 10000)
            // Large enough to be surely on its way when the first figure comes.
            const size = 2 * 1024 * 1024 * 1024
            const a = Fixture.makeFile("cancelled.bin", size)
            const page = openPage(Fixture.serverPort(), [[a]])
            mouseClick(child(page, "addFilesButton"))
            mouseClick(child(page, "sendButton"))
            tryVerify(() => AppState.incomingRequestsProvider.value.length === 1, 5000)
            if (data.midway) {
                // Cancelled from the first published figure, while the file is on its way.
                page.controller.progressChanged.connect(() => {
                    if (page.controller.doneBytes > 0 && page.controller.sending)
                        page.controller.cancel()
                })
                verify(Fixture.answerOffer(true))
                tryVerify(() => !page.controller.sending, 10000)
                verify(page.controller.doneBytes < size, page.controller.doneBytes)
            } else {
                mouseClick(child(page, "cancelSendButton"))
                compare(page.controller.stage, SendController.Idle)
                // The receiver's prompt goes: the sender stopped waiting.
                tryVerify(() => AppState.incomingRequestsProvider.value.length === 0, 5000)
            }
            compare(page.controller.stage, SendController.Idle)
            compare(rows(page), ["cancelled.bin"])
            const notice = child(page, "sendNotice")
            verify(notice.visible)
            compare(notice.text, "Cancelled")
            compare(notice.color, Ui.surfaceVariantForeground)
            verify(!child(page, "sendError").visible)
            verify(child(page, "sendButton").enabled)
            if (data.midway) {
                // The receiver's record of the session ends as cancelled.
                tryVerify(() => (AppState.transfersProvider.value || []).some(
                              t => t.direction === TransferDirection.Incoming && t.status === TransferStatus.Cancelled), 5000)
            }
            tryVerify(() => Fixture.receivedEntries().length === 0, 5000, Fixture.receivedEntries().join(", "))

            // The next send starts clean.
            mouseClick(child(page, "sendButton"))
            verify(!notice.visible)
            mouseClick(child(page, "cancelSendButton"))
        }

        function outgoingRecords() {
            return (AppState.transfersProvider.value || []).filter(t => t.direction === TransferDirection.Outgoing)
        }

        // Every send is a record in the transfers store, ending in the status it ended in.
        function test_a_send_leaves_an_outgoing_record_data() {
            return [
                { tag: "accepted", answer: "accept", status: TransferStatus.Completed },
                { tag: "declined", answer: "decline", status: TransferStatus.Rejected },
                { tag: "cancelled", answer: "cancel", status: TransferStatus.Cancelled },
                { tag: "unreachable", answer: "none", status: TransferStatus.Failed },
            ]
        }
        function test_a_send_leaves_an_outgoing_record(data) {
            Fixture.useLoopbackServer()
            tryVerify(() => Fixture.serverPort() > 0, 10000)
            const a = Fixture.makeFile("record.txt", 1234)
            const page = openPage(data.answer === "none" ? Fixture.closedPort() : Fixture.serverPort(), [[a]])
            mouseClick(child(page, "addFilesButton"))
            mouseClick(child(page, "sendButton"))
            if (data.answer !== "none") {
                tryVerify(() => AppState.incomingRequestsProvider.value.length === 1, 5000)
                compare(outgoingRecords().length, 1)
                compare(outgoingRecords()[0].status, TransferStatus.AwaitingApproval)
                if (data.answer === "cancel")
                    page.controller.cancel()
                else
                    verify(Fixture.answerOffer(data.answer === "accept"))
            }
            tryVerify(() => outgoingRecords().length === 1 && outgoingRecords()[0].status === data.status, 10000)
            const record = outgoingRecords()[0]
            compare(record.peerName, "Peer")
            compare(record.fileCount, 1)
            compare(record.files[0].name, "record.txt")
            compare(record.transferredBytes, data.status === TransferStatus.Completed ? 1234 : 0)
        }
    }
}
