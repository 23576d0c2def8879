import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Not a test: times an offer of 10,000 files (receive_prompt.sh may set another count) from
// its arrival to its prompt on screen, scrolls its list (a page at a time, then jumps to the
// end, the middle and back) timing the slowest step, and reads the process's resident memory
// before the offer, while it is shown and after it is declined, three rounds in a row after
// a warm-up. Run by bench/receive_prompt.sh.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    TestCase {
        name: "LargeOffer"
        when: windowShown

        readonly property int files: 10000

        function mib(bytes) {
            return (bytes / 1048576).toFixed(1) + " MiB"
        }

        // The slowest of a series of scroll steps, each shown before the next, in ms.
        function slowestScrollStep(list) {
            let slowest = 0
            const step = (move) => {
                const started = Date.now()
                move()
                waitForRendering(list)
                slowest = Math.max(slowest, Date.now() - started)
            }
            for (let page = 0; page < 50; ++page)
                step(() => list.contentY += list.height)
            for (const index of [files - 1, Math.floor(files / 2), 0])
                step(() => list.positionViewAtIndex(index, ListView.Center))
            for (const position of [0.25, 0.75, 0.999])
                step(() => list.ScrollBar.vertical.position = position)
            return slowest
        }

        function settle() {
            for (let i = 0; i < 3; ++i) {
                gc()
                wait(100)
            }
        }

        function test_rounds() {
            Ui.animationDuration = 0
            Fixture.reset()
            const shell = createTemporaryObject(shellComponent, root)
            // A first prompt of one file, so that what any first prompt loads once (its
            // components, glyphs) is not counted against the large offer.
            Fixture.offerMany("Warm-up", 1)
            tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 120000)
            mouseClick(findChild(shell.currentPrompt.footer, "declineButton"))
            tryVerify(() => !shell._showingPrompt, 10000)
            settle()
            const start = Fixture.residentBytes()
            for (let round = 1; round <= 3; ++round) {
                const before = Fixture.residentBytes()
                const started = Date.now()
                Fixture.offerMany("Alice", files)
                tryVerify(() => shell.currentPrompt !== null && shell.currentPrompt.opened, 120000)
                const shownAfter = Date.now() - started
                const shown = Fixture.residentBytes()
                const list = findChild(shell.currentPrompt.contentItem, "receiveFileList")
                verify(list !== null)
                compare(list.count, files)
                const slowest = slowestScrollStep(list)
                mouseClick(findChild(shell.currentPrompt.footer, "declineButton"))
                tryVerify(() => !shell._showingPrompt, 10000)
                settle()
                const after = Fixture.residentBytes()
                console.log("round " + round + ": " + files + " files prompted after " + shownAfter + " ms, slowest of "
                            + "56 scroll steps " + slowest + " ms; RSS before "
                            + mib(before) + ", shown " + mib(shown) + ", after the decline " + mib(after))
            }
            console.log("RSS growth over three rounds: " + mib(Fixture.residentBytes() - start))
        }
    }
}
