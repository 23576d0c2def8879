import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Rows of incoming transfers: title rule, subtitle, and progress or status icon.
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
            ]
        }
        function test_row(data) {
            Fixture.upsertTransfer({ id: "s1", peer: data.peer || "Alice", files: data.files, status: data.status,
                                     transferred: data.transferred || 0 })
            const r = row(openPage(), 0)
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
    }
}
