import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The shell turns queued offers into prompts one at a time, oldest first; a prompt closed
// without a choice declines.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: transfersComponent
        TransfersPage { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "ReceivePrompt"
        anchors.fill: parent
        when: windowShown

        readonly property var l: AppState.localization.l

        Component {
            id: shellComponent
            AppShell { anchors.fill: parent }
        }

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openShell() {
            const shell = createTemporaryObject(shellComponent, root)
            verify(shell)
            return shell
        }

        function waitForPrompt(shell) {
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 5000)
            return shell.currentPrompt
        }

        function button(prompt, name) {
            const b = findChild(prompt.footer, name)
            verify(b, name)
            return b
        }

        function test_offers_are_prompted_one_at_a_time_in_arrival_order() {
            const shell = openShell()
            const shown = []
            let alice = null, bob = null, carol = null
            shell.promptShown.connect(request => shown.push({
                sender: request.device.displayName,
                // What had been answered when this prompt appeared.
                answered: [alice, bob, carol].map(r => r ? Fixture.decisionOf(r) : -1)
            }))
            alice = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            bob = Fixture.offer("Bob", [{ name: "b.txt", size: 2 }])
            carol = Fixture.offer("Carol", [{ name: "c.txt", size: 3 }])

            let prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveTitle").text, "\u2068Alice\u2069 wants to send you files")
            mouseClick(button(prompt, "acceptButton"))
            tryCompare(shown, "length", 2)
            prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveTitle").text, "\u2068Bob\u2069 wants to send you files")
            mouseClick(button(prompt, "declineButton"))
            tryCompare(shown, "length", 3)
            prompt = waitForPrompt(shell)
            const accept = button(prompt, "acceptButton")
            accept.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(shell, "_showingPrompt", false)

            compare(shown.map(s => s.sender), ["Alice", "Bob", "Carol"])
            compare(shown[0].answered, [-1, -1, -1])
            compare(shown[1].answered, [0, -1, -1])
            compare(shown[2].answered, [0, 1, -1])
            compare([alice, bob, carol].map(r => Fixture.decisionOf(r)), [0, 1, 0])
            compare(AppState.incomingRequestsProvider.value.length, 0)
        }

        function test_an_offer_during_an_open_prompt_waits_for_it() {
            const shell = openShell()
            const first = Fixture.offer("Alice", [])
            const prompt = waitForPrompt(shell)
            const second = Fixture.offer("Bob", [])
            // The queue changed while the prompt is open: still the same prompt.
            compare(shell.currentPrompt, prompt)
            compare(Fixture.decisionOf(second), -1)
            mouseClick(button(prompt, "declineButton"))
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt !== prompt)
            compare(shell.currentPrompt.device.displayName, "Bob")
            compare(Fixture.decisionOf(first), 1)
        }

        function test_closing_without_a_choice_declines_data() {
            return [
                { tag: "escape", close: prompt => keyClick(Qt.Key_Escape) },
                { tag: "closed", close: prompt => prompt.close() },
            ]
        }
        function test_closing_without_a_choice_declines(data) {
            const shell = openShell()
            const request = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            data.close(prompt)
            tryCompare(shell, "_showingPrompt", false)
            compare(Fixture.decisionOf(request), 1)
        }

        function test_a_withdrawn_offer_closes_its_prompt_and_says_so() {
            const shell = openShell()
            const alice = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            const bob = Fixture.offer("Bob", [{ name: "b.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            Fixture.withdraw(bob) // still queued: goes without a word
            compare(shell.currentPrompt, prompt)
            compare(findChild(shell, "snackBarText").text, "")
            Fixture.withdraw(alice)
            tryCompare(shell, "_showingPrompt", false)
            compare(shell.currentPrompt, null)
            compare(findChild(shell, "snackBarText").text, l.receiveWithdrawn("Alice"))
            compare(AppState.incomingRequestsProvider.value.length, 0)
            compare(AppState.transfersProvider.value.length, 0)
        }

        // Enter presses the filled button wherever the focus is not on another button,
        // Escape the dismissive one; a focused button keeps Enter for itself.
        function test_keys_answer_the_prompt_data() {
            return [
                { tag: "return accepts", key: Qt.Key_Return, decision: 0 },
                { tag: "keypad enter accepts", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, decision: 0 },
                { tag: "return on a focused decline declines", focus: "declineButton", key: Qt.Key_Return, decision: 1 },
                { tag: "escape declines", key: Qt.Key_Escape, decision: 1 },
                { tag: "escape with accept focused declines", focus: "acceptButton", key: Qt.Key_Escape, decision: 1 },
            ]
        }
        function test_keys_answer_the_prompt(data) {
            const shell = openShell()
            const request = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            if (data.focus)
                button(prompt, data.focus).forceActiveFocus()
            keyClick(data.key, data.modifiers || Qt.NoModifier)
            tryCompare(shell, "_showingPrompt", false)
            compare(Fixture.decisionOf(request), data.decision)
        }

        // A send that finishes closes its page while a prompt may be open: the prompt keeps
        // the keyboard, and the page below gets it back once the prompt is answered.
        function test_a_page_closing_behind_the_prompt_leaves_it_the_focus() {
            const shell = openShell()
            shell.stack.get(0).openTransfers()
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            const request = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            verify(prompt.activeFocus)
            shell.stack.pop(StackView.Immediate)
            verify(prompt.activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(shell, "_showingPrompt", false)
            compare(Fixture.decisionOf(request), 1)
            tryVerify(() => shell.stack.currentItem.activeFocus)
        }

        function test_a_click_outside_does_not_close_the_prompt() {
            const shell = openShell()
            const request = Fixture.offer("Alice", [{ name: "a.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            mouseClick(shell, 5, 5)
            verify(prompt.opened)
            compare(Fixture.decisionOf(request), -1)
        }

        function test_the_shell_going_away_declines_its_open_prompt() {
            const shell = openShell()
            const request = Fixture.offer("Alice", [])
            waitForPrompt(shell)
            shell.destroy()
            tryVerify(() => Fixture.decisionOf(request) === 1)
        }

        function test_summary_data() {
            return [
                { tag: "one file, singular", language: "en", files: [{ name: "a", size: 1536 }], expected: "1 file · 1.5 KB" },
                { tag: "no files, plural", language: "en", files: [], expected: "0 files · 0 B" },
                { tag: "two files, plural", language: "en", files: [{ name: "a", size: 1000 }, { name: "b", size: 24 }], expected: "2 files · 1.0 KB" },
                { tag: "chinese", language: "zh", files: [{ name: "a", size: 10 }], expected: "1 个文件 · 10 B" },
            ]
        }
        function test_summary(data) {
            Fixture.setLanguage(data.language)
            const shell = openShell()
            Fixture.offer("Alice", data.files)
            const prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveSummary").text, data.expected)
            keyClick(Qt.Key_Escape)
        }

        // A long sender name is cut, never what it wants; the prompt stays within its lines.
        function test_a_long_sender_name_never_hides_the_request_data() {
            return [
                { tag: "english", language: "en", rest: " wants to send you files" },
                { tag: "chinese", language: "zh", rest: " 想给你发送文件" },
            ]
        }
        function test_a_long_sender_name_never_hides_the_request(data) {
            Fixture.setLanguage(data.language)
            const shell = openShell()
            Fixture.offer("Studio PC of the design team on the third floor by the window ".repeat(4).trim(), [{ name: "a", size: 1 }])
            const title = findChild(waitForPrompt(shell).contentItem, "receiveTitle")
            tryVerify(() => title.text.endsWith("\u2069" + data.rest), 5000, title.text)
            verify(title.text.indexOf("\u2026") > 0, title.text)
            verify(!title.truncated && title.lineCount <= 3, title.lineCount + " lines")
            // Read out as a dialog, with the name whole.
            const content = shell.currentPrompt.contentItem
            compare(content.Accessible.role, Accessible.Dialog)
            verify(content.Accessible.name.indexOf(" by the window\u2069" + data.rest) > 0, content.Accessible.name)
            keyClick(Qt.Key_Escape)
        }

        function fileRow(prompt, index) {
            const list = findChild(prompt.contentItem, "receiveFileList")
            tryVerify(() => list.itemAtIndex(index) !== null)
            return list.itemAtIndex(index)
        }

        // Shown raw, "Evil\u202Edetcejer wants to send you files" reads
        // "Evil selif uoy dnes ot stnaw rejected", and "holiday\u202Egpj.sh" a picture.
        function test_names_the_sender_chose_cannot_reorder_the_prompt() {
            const shell = openShell()
            Fixture.offer("Evil\u202Edetcejer", [{ name: "holiday\u202Egpj.sh", size: 1 }])
            const prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveTitle").text,
                    "\u2068Evildetcejer\u2069 wants to send you files")
            compare(findChild(fileRow(prompt, 0), "rowTitle").text, "\u2068holidaygpj.sh\u2069")
            keyClick(Qt.Key_Escape)
        }

        function test_a_sender_without_a_name_is_shown_by_its_address_data() {
            return [
                { tag: "empty", name: "" },
                { tag: "blank", name: "  " },
                { tag: "only invisible marks", name: "\u202E\u2066\u200F" },
            ]
        }
        function test_a_sender_without_a_name_is_shown_by_its_address(data) {
            const shell = openShell()
            Fixture.offer(data.name, [{ name: "a.txt", size: 1 }])
            const prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveTitle").text, "\u2068127.0.0.1\u2069 wants to send you files")
            keyClick(Qt.Key_Escape)
        }

        // 2^63 - 1 bytes: a JavaScript number would round it up to 2^63, past the end of qint64.
        function test_a_huge_size_reads_the_same_in_the_prompt_and_the_transfers_list() {
            const files = [{ name: "huge.img", size: "9223372036854775807" }, { name: "more.img", size: "9223372036854775807" }]
            const shell = openShell()
            Fixture.offer("Alice", files)
            const prompt = waitForPrompt(shell)
            compare(findChild(prompt.contentItem, "receiveSummary").text, "2 files · 8388608 TB")
            compare(findChild(fileRow(prompt, 0), "rowSubtitle").text, "8388608 TB")
            keyClick(Qt.Key_Escape)
            tryCompare(shell, "_showingPrompt", false)

            Fixture.upsertTransfer({ id: "s1", peer: "Alice", files: files, status: 3 })
            const page = createTemporaryObject(transfersComponent, root)
            const list = findChild(page, "transferList")
            tryVerify(() => list.itemAtIndex(0) !== null)
            compare(findChild(list.itemAtIndex(0), "rowTitle").text, "2 files · 8388608 TB")
        }

        // An offer of 10,000 files used to block the event loop for seconds while a script
        // array was built, and to stay in memory after the answer.
        function test_ten_thousand_files_are_prompted_at_once_and_freed_once_answered() {
            const shell = openShell()
            const started = Date.now()
            const request = Fixture.offerMany("Alice", 10000)
            const prompt = waitForPrompt(shell)
            const elapsed = Date.now() - started
            verify(elapsed < 2000, "the prompt took " + elapsed + " ms")
            // 0 + 1 + ... + 9999 bytes.
            compare(findChild(prompt.contentItem, "receiveSummary").text, "10000 files · 48 MB")
            const list = findChild(prompt.contentItem, "receiveFileList")
            compare(list.count, 10000)
            compare(findChild(fileRow(prompt, 0), "rowTitle").text, "\u2068file0.txt\u2069")
            // Rows exist for what is on screen, not for every file.
            verify(list.contentItem.children.length < 50, list.contentItem.children.length + " rows made")

            Fixture.track(request)
            Fixture.track(prompt)
            Fixture.track(prompt.offer)
            mouseClick(button(prompt, "declineButton"))
            tryVerify(() => Fixture.trackedAlive() === 0, 5000, "the offer, its prompt and its model are freed")
        }

        function test_many_files_scroll_under_a_fixed_title_and_long_names_are_cut() {
            const files = [{ name: "a-very-long-file-name-that-does-not-fit-on-one-line-of-the-prompt-at-all.tar.gz", size: 10 }]
            for (let i = 0; i < 30; ++i)
                files.push({ name: "file" + i + ".txt", size: i })
            const shell = openShell()
            Fixture.offer("Alice", files)
            const prompt = waitForPrompt(shell)
            tryVerify(() => prompt.contentItem.height > 0)
            verify(prompt.contentItem.width <= 360)
            verify(prompt.contentItem.height <= 320)
            const list = findChild(prompt.contentItem, "receiveFileList")
            verify(list.contentHeight > list.height)
            const title = findChild(list.itemAtIndex(0), "rowTitle")
            compare(title.lineCount, 1)
            verify(title.truncated)
            list.positionViewAtEnd()
            // The title and the summary stay where they were.
            const heading = findChild(prompt.contentItem, "receiveTitle")
            verify(heading.mapToItem(prompt.contentItem, 0, 0).y >= 0)
            keyClick(Qt.Key_Escape)
        }
    }
}
