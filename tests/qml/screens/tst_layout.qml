import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// How the home, send and transfers lists sit in windows of different widths: rows clear of
// the scroll bar, a readable width on wide windows, right-to-left names aligned like the rest.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell {}
    }

    TestCase {
        id: testCase
        name: "Layout"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openShell(width, height) {
            const shell = createTemporaryObject(shellComponent, root, { width: width, height: height || 760 })
            verify(shell)
            return shell
        }
        function settled(shell, depth) {
            tryVerify(() => shell.stack.depth === depth && !shell.stack.busy, 5000)
        }
        function deviceList(shell, count) {
            let list = null
            tryVerify(() => (list = findChild(shell.stack.get(0), "deviceList")) !== null && list.count === count, 5000)
            return list
        }
        function devices(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push({ name: "Peer " + i, kind: "desktop", address: "10.0.0." + (i + 1) })
            return list
        }
        function transfers(names) {
            for (let i = 0; i < names.length; ++i)
                Fixture.upsertTransfer({ id: "s" + i, peer: "Alice", files: [{ name: names[i], size: 10 }], status: 3 })
        }
        function openTransfers(shell) {
            shell.stack.get(0).openTransfers()
            settled(shell, 2)
            const list = findChild(shell.stack.currentItem, "transferList")
            tryVerify(() => list.itemAtIndex(0) !== null)
            return list
        }

        function test_send_buttons_stay_clear_of_the_scroll_bar_data() {
            return [{ tag: "narrow", width: 360 }, { tag: "usual", width: 480 }]
        }
        function test_send_buttons_stay_clear_of_the_scroll_bar(data) {
            Fixture.setDevices(devices(30))
            const shell = openShell(data.width)
            const list = deviceList(shell, 30)
            const bar = list.ScrollBar.vertical
            verify(bar.size < 1, "the list scrolls")
            for (const index of [0, 3]) {
                const icon = findChild(list.itemAtIndex(index), "sendIcon")
                const right = icon.mapToItem(list, icon.width, 0).x
                verify(right <= bar.x, "send icon ends at " + right + ", the bar starts at " + bar.x)
            }
        }

        // The send page's file list: remove buttons clear of the bar, a readable width.
        function test_send_page_rows_data() {
            return [{ tag: "narrow", width: 360 }, { tag: "wide", width: 1280 }]
        }
        function test_send_page_rows(data) {
            const shell = openShell(data.width)
            shell.stack.get(0).openSendPage(Fixture.device("Peer", "127.0.0.1", 1))
            settled(shell, 2)
            const page = shell.stack.currentItem
            const paths = []
            for (let i = 0; i < 30; ++i)
                paths.push(Fixture.makeFile("layout-" + i + ".txt", i))
            page.controller.addPaths(paths)
            const list = findChild(page, "sendFileList")
            tryVerify(() => list.itemAtIndex(0) !== null)
            const bar = list.ScrollBar.vertical
            verify(bar.size < 1, "the list scrolls")
            const remove = findChild(list.itemAtIndex(0), "removeFileButton")
            const right = remove.mapToItem(list, remove.width, 0).x
            verify(right <= bar.x, "remove button ends at " + right + ", the bar starts at " + bar.x)
            compare(list.width, Math.min(data.width, Ui.readableWidth))
        }

        function test_wide_windows_keep_rows_to_a_readable_width_data() {
            return [
                { tag: "home at 1280", width: 1280, rows: shell => deviceList(shell, 3), name: "deviceRow" },
                { tag: "transfers at 1280", width: 1280, rows: shell => openTransfers(shell), name: "transferRow" },
                { tag: "home at 1920", width: 1920, rows: shell => deviceList(shell, 3), name: "deviceRow" },
                // Below the limit rows use the whole width.
                { tag: "home at 480", width: 480, rows: shell => deviceList(shell, 3), name: "deviceRow", full: true },
            ]
        }
        function test_wide_windows_keep_rows_to_a_readable_width(data) {
            Fixture.setDevices(devices(3))
            transfers(["a.txt", "b.txt"])
            const shell = openShell(data.width)
            const list = data.rows(shell)
            const row = findChild(list.itemAtIndex(0), data.name)
            const left = row.mapToItem(shell, 0, 0).x
            if (data.full) {
                compare(row.width, data.width)
                compare(left, 0)
            } else {
                compare(row.width, Ui.readableWidth)
                fuzzyCompare(left, (data.width - Ui.readableWidth) / 2, 1)
            }
        }

        function test_right_to_left_names_align_with_the_others_data() {
            return [
                { tag: "left to right window", mirrored: false, alignment: Text.AlignLeft },
                { tag: "mirrored window", mirrored: true, alignment: Text.AlignRight },
            ]
        }
        function test_right_to_left_names_align_with_the_others(data) {
            transfers(["report.pdf", "\u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9.pdf", "\u062A\u0642\u0631\u064A\u0631.txt"])
            const shell = openShell(480)
            shell.LayoutMirroring.enabled = data.mirrored
            shell.LayoutMirroring.childrenInherit = true
            const list = openTransfers(shell)
            for (let i = 0; i < 3; ++i) {
                const title = findChild(findChild(list.itemAtIndex(i), "transferRow"), "rowTitle")
                compare(title.effectiveHorizontalAlignment, data.alignment, title.text)
            }
        }
    }
}
