import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Not a test: times the transfers page over a history of 10,000 records (transfers_page.sh
// may set another count), from its creation to its first frame, the slowest step of
// scrolling its list, and a running record's progress arriving (a change of the store
// while the page shows it), three rounds after a warm-up. Run by bench/transfers_page.sh.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: pageComponent
        TransfersPage { anchors.fill: parent }
    }

    TestCase {
        name: "ManyTransfers"
        when: windowShown

        readonly property int records: 10000

        function slowestScrollStep(list) {
            let slowest = 0
            const step = (move) => {
                const started = Date.now()
                move()
                waitForRendering(list)
                slowest = Math.max(slowest, Date.now() - started)
            }
            for (let page = 0; page < 30; ++page)
                step(() => list.contentY += list.height)
            for (const index of [records - 1, Math.floor(records / 2), 0])
                step(() => list.positionViewAtIndex(index, ListView.Center))
            return slowest
        }

        // The slowest of `count` progress updates of a running record, each shown.
        function slowestProgress(page, count) {
            let slowest = 0
            for (let i = 1; i <= count; ++i) {
                const started = Date.now()
                Fixture.upsertTransfer({ id: "running", peer: "Alice", status: 2, transferred: i * 100,
                                         files: [{ name: "big.bin", size: count * 100 }] })
                waitForRendering(page)
                slowest = Math.max(slowest, Date.now() - started)
            }
            return slowest
        }

        function test_rounds() {
            Ui.animationDuration = 0
            Fixture.reset()
            // Warm-up: what any first page loads once (components, glyphs) is not counted.
            Fixture.restoreManyTransfers(10)
            let page = createTemporaryObject(pageComponent, root)
            waitForRendering(page)
            page.destroy()
            for (let round = 1; round <= 3; ++round) {
                Fixture.restoreManyTransfers(records)
                wait(50)
                const started = Date.now()
                page = createTemporaryObject(pageComponent, root)
                const created = Date.now() - started
                waitForRendering(page)
                const shown = Date.now() - started
                const list = findChild(page, "transferList")
                compare(list.count, records)
                const scroll = slowestScrollStep(list)
                list.positionViewAtBeginning()
                const progress = slowestProgress(page, 20)
                console.log("round " + round + ": " + records + " records, page created in " + created
                            + " ms, first frame after " + shown + " ms; slowest of 33 scroll steps " + scroll
                            + " ms; slowest of 20 progress updates " + progress + " ms")
                page.destroy()
                wait(50)
            }
        }
    }
}
