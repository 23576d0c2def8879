import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Not a test: the home page with 200 devices (home_page.sh may set another count). Logs
// the time of each frame while the list scrolls at a steady speed from top to bottom and
// back, and while it is flung; then the slowest of a series of page-sized jumps, and the
// frames and the scroll position when the list changes while it scrolls. Run by bench/home_page.sh.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    // Each frame's time since the previous one, in ms, while `recording`.
    property bool recording: false
    property var frameTimes: []
    property double lastFrame: 0
    Connections {
        target: root.Window.window
        function onFrameSwapped() {
            const now = Date.now()
            if (root.recording && root.lastFrame > 0)
                root.frameTimes.push(now - root.lastFrame)
            root.lastFrame = now
        }
    }

    NumberAnimation {
        id: glide
        property: "contentY"
        easing.type: Easing.Linear
    }

    // The control: the same glide over a list of plain text rows, so that frames the
    // machine itself misses (other work on its cores) are told apart from the page's.
    Component {
        id: plainListComponent
        ListView {
            anchors.fill: parent
            model: 200
            delegate: Text { width: ListView.view.width; height: 72; text: "Row " + index }
        }
    }

    TestCase {
        name: "ManyDevices"
        when: windowShown

        readonly property int devices: 200

        function devicesList(count, offset) {
            const kinds = ["desktop", "mobile", "unknown"]
            const platforms = ["linux", "windows", "android", "ios", "macos"]
            const list = []
            for (let i = 0; i < count; ++i) {
                const n = i + offset
                list.push({ name: "Peer " + n + " (" + platforms[n % 5] + ")", kind: kinds[n % 3],
                            address: "198.18." + Math.floor(n / 250) + "." + (n % 250 + 1), platform: platforms[n % 5] })
            }
            return list
        }

        function summary(what, times) {
            const sorted = times.slice().sort((a, b) => a - b)
            const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
            const over = sorted.filter(t => t > 25).length
            const total = times.reduce((a, b) => a + b, 0)
            console.log(what + ": " + times.length + " frames in " + total + " ms, median " + at(0.5) + " ms, 99th "
                        + at(0.99) + " ms, slowest " + sorted[sorted.length - 1] + " ms, " + over
                        + " over 25 ms (a frame missed at 60 Hz)")
        }

        function record(run, until) {
            root.frameTimes = []
            root.lastFrame = 0
            root.recording = true
            run()
            tryVerify(until, 30000)
            root.recording = false
            return root.frameTimes
        }

        function test_scroll() {
            Ui.animationDuration = 0
            Fixture.reset()
            Fixture.publishDevices(devicesList(devices, 0))
            const shell = createTemporaryObject(shellComponent, root)
            let list = null
            tryVerify(() => { list = findChild(shell.stack.get(0), "deviceList"); return list !== null && list.count === devices }, 10000)
            waitForRendering(list)
            const bottom = list.contentHeight - list.height
            for (let round = 1; round <= 3; ++round) {
                glide.target = list
                const steady = record(() => {
                    glide.from = 0; glide.to = bottom; glide.duration = 4000; glide.start()
                }, () => !glide.running)
                const back = record(() => {
                    glide.from = bottom; glide.to = 0; glide.duration = 4000; glide.start()
                }, () => !glide.running)
                summary("round " + round + ": steady scroll down and up (" + Math.round(bottom * 2 / 8) + " px/s)",
                        steady.concat(back))
                const flung = record(() => list.flick(0, -6000), () => !list.moving)
                list.positionViewAtBeginning()
                summary("round " + round + ": fling", flung)
            }
            const plain = createTemporaryObject(plainListComponent, root)
            glide.target = plain
            const plainBottom = plain.contentHeight - plain.height
            const control = record(() => {
                glide.from = 0; glide.to = plainBottom; glide.duration = 4000; glide.start()
            }, () => !glide.running)
            summary("control, plain rows: steady scroll down", control)
            plain.destroy()
            glide.target = list
            let slowest = 0
            for (let page = 0; page * list.height < bottom + list.height; ++page) {
                const started = Date.now()
                list.contentY = Math.min(bottom, page * list.height)
                waitForRendering(list)
                slowest = Math.max(slowest, Date.now() - started)
            }
            console.log("page-sized jumps top to bottom: slowest " + slowest + " ms")
            // Devices come and go while the user scrolls: the list changes mid-glide, and
            // again while it rests halfway down.
            for (let change = 1; change <= 3; ++change) {
                list.contentY = 0
                waitForRendering(list)
                glide.from = 0; glide.to = bottom; glide.duration = 4000
                const frames = record(() => {
                    glide.start()
                    wait(1000)
                    Fixture.publishDevices(devicesList(devices + change, change % 2 ? 1000 : 0))
                }, () => !glide.running)
                summary("change " + change + " in mid-scroll", frames)
                list.contentY = Math.round(bottom / 2)
                waitForRendering(list)
                const resting = record(() => {
                    Fixture.publishDevices(devicesList(devices + change + 1, change % 2 ? 0 : 1000))
                    wait(300)
                }, () => true)
                console.log("change " + change + " at rest: scroll position " + Math.round(list.contentY) + " px (was "
                            + Math.round(bottom / 2) + "), slowest frame " + Math.max(...resting) + " ms")
            }
        }
    }
}
