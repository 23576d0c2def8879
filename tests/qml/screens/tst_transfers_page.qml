import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Rows of transfers both ways: title rule, subtitle, progress or status icon, the live
// figures and end times, opening what arrived, and clearing finished records.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: pageComponent
        TransfersPage { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "TransfersPage"
        anchors.fill: parent
        when: windowShown

        readonly property var three: [{ name: "a.jpg", size: 1024 }, { name: "b.jpg", size: 512 }, { name: "c.jpg", size: 0 }]

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openPage() {
            const page = createTemporaryObject(pageComponent, root)
            verify(page)
            return page
        }

        function row(page, index) {
            const list = findChild(page, "transferList")
            tryVerify(() => list.itemAtIndex(index) !== null)
            return findChild(list.itemAtIndex(index), "transferRow")
        }

        function test_empty_data() {
            return [
                { tag: "english", language: "en", expected: "No transfers yet" },
                { tag: "chinese", language: "zh", expected: "暂无传输记录" },
            ]
        }
        function test_empty(data) {
            Fixture.setLanguage(data.language)
            const page = openPage()
            const empty = findChild(page, "transfersEmpty")
            verify(empty.visible)
            compare(findChild(empty, "centeredText").text, data.expected)
            verify(!findChild(page, "transferList").visible)
        }

        function test_row_data() {
            return [
                { tag: "one file: its name, no size", files: [{ name: "report.pdf", size: 2048 }], status: 3,
                  title: "\u2068report.pdf\u2069", subtitle: "From \u2068Alice\u2069 · Done", icon: Icons.checkCircle, color: Ui.success },
                { tag: "several files: count and size", files: three, status: 4,
                  title: "3 files · 1.5 KB", subtitle: "From \u2068Alice\u2069 · Failed", icon: Icons.error, color: Ui.error },
                { tag: "rejected in the error colour", files: three, status: 6,
                  title: "3 files · 1.5 KB", subtitle: "From \u2068Alice\u2069 · Rejected", icon: Icons.block, color: Ui.error },
                { tag: "cancelled in the default colour", files: three, status: 5,
                  title: "3 files · 1.5 KB", subtitle: "From \u2068Alice\u2069 · Cancelled", icon: Icons.cancel, color: Ui.surfaceVariantForeground },
                { tag: "waiting for approval", files: three, status: 1,
                  title: "3 files · 1.5 KB", subtitle: "From \u2068Alice\u2069 · Waiting for approval", icon: Icons.hourglassEmpty, color: Ui.surfaceVariantForeground },
                { tag: "part-way", files: three, status: 2, transferred: 768,
                  title: "3 files · 1.5 KB", subtitle: "From \u2068Alice\u2069 · In progress", progress: 0.5 },
                { tag: "zero files: plural title and a spinner", files: [], status: 2,
                  title: "0 files · 0 B", subtitle: "From \u2068Alice\u2069 · In progress", progress: -1 },
                // Shown raw, the row would read "From AliceenoD ·" and the file "holidayhs.jpg".
                { tag: "peer text isolated and cleaned", peer: "Alice\u202E", files: [{ name: "holiday\u202Egpj.sh", size: 1 }],
                  status: 3, title: "\u2068holidaygpj.sh\u2069", subtitle: "From \u2068Alice\u2069 · Done",
                  icon: Icons.checkCircle, color: Ui.success },
                // Outgoing records: "To", the upload icon, the same statuses.
                { tag: "sent", outgoing: true, files: three, status: 3,
                  title: "3 files · 1.5 KB", subtitle: "To \u2068Alice\u2069 · Done", icon: Icons.checkCircle, color: Ui.success },
                { tag: "send declined", outgoing: true, files: three, status: 6,
                  title: "3 files · 1.5 KB", subtitle: "To \u2068Alice\u2069 · Rejected", icon: Icons.block, color: Ui.error },
                { tag: "send cancelled", outgoing: true, files: three, status: 5,
                  title: "3 files · 1.5 KB", subtitle: "To \u2068Alice\u2069 · Cancelled", icon: Icons.cancel, color: Ui.surfaceVariantForeground },
                { tag: "send failed", outgoing: true, files: three, status: 4,
                  title: "3 files · 1.5 KB", subtitle: "To \u2068Alice\u2069 · Failed", icon: Icons.error, color: Ui.error },
            ]
        }
        function test_row(data) {
            Fixture.upsertTransfer({ id: "s1", peer: data.peer || "Alice", files: data.files, status: data.status,
                                     transferred: data.transferred || 0, outgoing: !!data.outgoing })
            const r = row(openPage(), 0)
            compare(findChild(r, "transferDirectionIcon").text, data.outgoing ? Icons.upload : Icons.download)
            compare(findChild(r, "rowTitle").text, data.title)
            compare(findChild(r, "rowSubtitle").text, data.subtitle)
            const progress = findChild(r, "transferProgress")
            const icon = findChild(r, "transferStatusIcon")
            if (data.progress === undefined) {
                verify(!progress.visible)
                verify(icon.visible)
                compare(icon.text, data.icon)
                compare(icon.color, data.color)
            } else {
                verify(progress.visible)
                verify(!icon.visible)
                compare(progress.width, 40)
                compare(progress.height, 40)
                compare(progress.strokeWidth, 3)
                compare(progress.indeterminate, data.progress < 0)
                if (data.progress >= 0)
                    compare(progress.value, data.progress)
            }
        }

        // A long peer name gives way to the state; a short one is whole; the row's
        // accessible name keeps the whole name.
        function test_a_long_peer_name_never_hides_the_state_data() {
            return [
                { tag: "english", language: "en", status: "Done" },
                { tag: "chinese", language: "zh", status: "已完成" },
            ]
        }
        function test_a_long_peer_name_never_hides_the_state(data) {
            Fixture.setLanguage(data.language)
            const name = "Studio PC of the design team on the third floor by the window ".repeat(4).trim()
            Fixture.upsertTransfer({ id: "s1", peer: name, files: three, status: 3 })
            const r = row(openPage(), 0)
            const subtitle = findChild(r, "rowSubtitle")
            tryVerify(() => subtitle.text.endsWith(" · " + data.status))
            verify(subtitle.text.indexOf("\u2026") > 0, subtitle.text)
            verify(!subtitle.truncated, subtitle.text)
            verify(r.Accessible.name.indexOf(name) >= 0)
        }

        function test_newest_first_and_a_replaced_record_keeps_its_row() {
            const page = openPage()
            Fixture.upsertTransfer({ id: "old", peer: "Alice", files: [{ name: "old.txt", size: 100 }], status: 2, transferred: 10 })
            Fixture.upsertTransfer({ id: "new", peer: "Bob", files: [{ name: "new.txt", size: 5 }], status: 0 })
            compare(findChild(row(page, 0), "rowTitle").text, "\u2068new.txt\u2069")
            compare(findChild(row(page, 1), "rowTitle").text, "\u2068old.txt\u2069")
            compare(findChild(row(page, 1), "transferProgress").value, 0.1)

            Fixture.upsertTransfer({ id: "old", peer: "Alice", files: [{ name: "old.txt", size: 100 }], status: 2, transferred: 60 })
            compare(findChild(row(page, 1), "transferProgress").value, 0.6)

            Fixture.upsertTransfer({ id: "old", peer: "Alice", files: [{ name: "old.txt", size: 100 }], status: 3, transferred: 100 })
            const replaced = row(page, 1)
            compare(findChild(replaced, "rowTitle").text, "\u2068old.txt\u2069")
            verify(!findChild(replaced, "transferProgress").visible)
            const icon = findChild(replaced, "transferStatusIcon")
            verify(icon.visible)
            compare(icon.text, Icons.checkCircle)
            compare(icon.color, Ui.success)
            compare(findChild(page, "transferList").count, 2)
        }

        function test_chinese_row() {
            Fixture.setLanguage("zh")
            Fixture.upsertTransfer({ id: "s1", peer: "Alice", files: three, status: 6 })
            const r = row(openPage(), 0)
            compare(findChild(r, "rowTitle").text, "3 个文件 · 1.5 KB")
            compare(findChild(r, "rowSubtitle").text, "来自 \u2068Alice\u2069 · 被拒绝")
        }

        // While running, the third line has bytes done of total, the percentage, the rate
        // and the time left; once finished, the time it ended.
        function test_live_figures_and_end_time() {
            const page = openPage()
            Fixture.upsertTransfer({ id: "run", peer: "Alice", files: [{ name: "big.iso", size: 4194304 }], status: 2,
                                     transferred: 1048576, rate: 1048576 })
            compare(findChild(row(page, 0), "rowDetail").text, "1.0 MB of 4.0 MB · 25% · 1.0 MB/s · 0:03 left")
            Fixture.upsertTransfer({ id: "run", peer: "Alice", files: [{ name: "big.iso", size: 4194304 }], status: 2,
                                     transferred: 2097152 })
            compare(findChild(row(page, 0), "rowDetail").text, "2.0 MB of 4.0 MB · 50%")
            Fixture.upsertTransfer({ id: "run", peer: "Alice", files: [{ name: "big.iso", size: 4194304 }], status: 3,
                                     transferred: 4194304 })
            // Stamped by the store when it finished: today.
            const r = row(page, 0)
            verify(/^Today \d\d:\d\d$/.test(findChild(r, "rowDetail").text), findChild(r, "rowDetail").text)
            verify(r.Accessible.name.endsWith(findChild(r, "rowDetail").text))
        }

        function test_record_time_data() {
            const now = new Date(2026, 11, 17, 16, 30)
            return [
                { tag: "today, english", language: "en", when: new Date(2026, 11, 17, 14, 3), now: now, text: "Today 14:03" },
                { tag: "today, chinese", language: "zh", when: new Date(2026, 11, 17, 9, 5), now: now, text: "今天 09:05" },
                { tag: "yesterday, english", language: "en", when: new Date(2026, 11, 16, 23, 59), now: now, text: "Dec 16, 2026" },
                { tag: "older, chinese", language: "zh", when: new Date(2025, 0, 2, 8, 0), now: now, text: "2025年1月2日" },
            ]
        }
        function test_record_time(data) {
            Fixture.setLanguage(data.language)
            compare(AppState.localization.l.recordTime(data.when, data.now), data.text)
        }

        // A received file opens with the default application (row click or Enter), and
        // "Show in folder" falls back to opening the folder here, where no file manager
        // answers; several files open their folder.
        function test_received_files_open() {
            const opened = []
            FileOpener.handler = url => { opened.push(url); return true }
            const one = Fixture.makeFile("photo.jpg", 10)
            const other = Fixture.makeFile("notes.txt", 5)
            const folder = one.substring(0, one.lastIndexOf("/"))
            Fixture.upsertTransfer({ id: "many", peer: "Bob", files: [{ name: "photo.jpg", size: 10 }, { name: "notes.txt", size: 5 }],
                                     status: 3, saved: [one, other] })
            Fixture.upsertTransfer({ id: "one", peer: "Alice", files: [{ name: "photo.jpg", size: 10 }], status: 3, saved: [one] })
            const page = openPage()
            const first = row(page, 0)
            verify(first.interactive)
            compare(first.Accessible.description, "Open")
            mouseClick(first)
            compare(opened, ["file://" + one])

            const show = findChild(first, "showInFolderButton")
            verify(show.visible)
            compare(show.Accessible.name, "Show in folder")
            mouseClick(show)
            tryVerify(() => opened.length === 2)
            compare(opened[1], "file://" + folder)

            // The keyboard: Enter on the row, Tab to its button.
            first.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(opened.length, 3)
            mouseClick(row(page, 1))
            compare(opened[3], "file://" + folder)
            FileOpener.handler = undefined
        }

        // A received file moved away since: shown as such, and nothing opens it.
        function test_a_moved_file_shows_as_such() {
            const path = Fixture.makeFile("gone.txt", 3)
            Fixture.removeFile(path)
            Fixture.upsertTransfer({ id: "s1", peer: "Alice", files: [{ name: "gone.txt", size: 3 }], status: 3, saved: [path] })
            const r = row(openPage(), 0)
            verify(findChild(r, "rowDetail").text.endsWith(" · Moved or deleted"), findChild(r, "rowDetail").text)
            verify(!r.interactive)
            verify(!findChild(r, "showInFolderButton").visible)
        }

        function test_clear_finished_keeps_running_ones() {
            const page = openPage()
            const clear = findChild(page, "clearFinishedButton")
            verify(!clear.visible)
            for (let status = 0; status <= 6; ++status)
                Fixture.upsertTransfer({ id: "s" + status, peer: "Alice", files: three, status: status, outgoing: status % 2 === 0 })
            verify(clear.visible)
            compare(clear.Accessible.name, "Clear finished")
            mouseClick(clear)
            compare(AppState.transfersProvider.value.map(t => t.status).sort(), [0, 1, 2])
            verify(!clear.visible)
        }
    }
}
