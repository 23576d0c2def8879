import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Renders every state of the shell, prompt, home, send (with its file dialog) and transfers
// screens in English and Chinese, light and dark, into PNG files in the build folder's
// screenshots/.
Item {
    id: root
    width: 480
    height: 760

    TestCase {
        id: testCase
        name: "Screenshots"
        anchors.fill: parent
        when: windowShown

        Component {
            id: shellComponent
            AppShell { anchors.fill: parent }
        }
        // A window of another size, for the narrowest and a full-screen window.
        Component {
            id: sizedWindowComponent
            Window {
                property alias shell: shell
                height: 760
                visible: true
                color: Ui.surface
                AppShell { id: shell; anchors.fill: parent }
            }
        }
        Component {
            id: pickerComponent
            QtObject {
                signal accepted()
                property var selectedFiles: []
                function open() { accepted() }
            }
        }

        readonly property var sizes: [
            { name: "holiday-photos-2024-summer-with-a-name-long-enough-to-be-cut.zip", size: 734003200 },
            { name: "report.pdf", size: 1536 },
            { name: "notes.txt", size: 912 },
        ]

        readonly property string longName: "Studio PC of the design team on the third floor by the window"

        function initTestCase() {
            Ui.animationDuration = 0
            Ui.toolTipDelay = 24 * 3600 * 1000 // no tooltip opens from a hover
        }

        function settle(shell) {
            tryVerify(() => !shell.stack.busy, 5000)
            wait(150) // let bindings, layouts and the software renderer catch up
        }

        function save(shell, screen, state, variant) {
            settle(shell)
            // The pointer rests on the bottom edge, over no control: a button it happened to
            // be over when the page came in would show its tooltip in the picture.
            // Two moves: a move to where the pointer already is (the same spot in the last
            // window) is dropped as no move at all, and the controls keep their hover.
            mouseMove(shell, shell.width / 2, shell.height - 2)
            mouseMove(shell, shell.width / 2, shell.height - 1)
            // A new window appears under the pointer's last place, its top-left corner, where
            // the back button is: the shared tooltip may have opened there, and its exit
            // transition outlasts a short wait.
            const tip = shell.ToolTip.toolTip // null until some tooltip has been shown
            if (tip)
                tryVerify(() => !tip.visible, 2000)
            wait(50)
            const path = Fixture.screenshotDir() + "/" + screen + "-" + state + "-" + variant + ".png"
            // The whole window: a dialog's scrim and any tooltip live on its overlay.
            grabImage(shell.Window.window.contentItem).save(path)
        }

        function home(shell) { return shell.stack.get(0) }

        function devicesOfEveryKind() {
            return [
                { name: "Pixel 8", kind: "mobile", address: "192.168.1.23", platform: "android" },
                { name: "Studio PC", kind: "desktop", address: "192.168.1.40", platform: "windows" },
                { name: "Mystery box", kind: "unknown", address: "192.168.1.77" },
            ]
        }

        function render(variant) {
            let shell

            // Home
            const homeStates = [
                { state: "identity-loading", setup: () => Fixture.setIdentity("loading") },
                { state: "identity-error", setup: () => Fixture.setIdentity("error", "preferences store is not writable") },
                { state: "loading", setup: () => { Fixture.setReady(false); Fixture.setDevicesLoading() } },
                { state: "empty", setup: () => Fixture.setDevices([]) },
                { state: "devices", setup: () => Fixture.setDevices(devicesOfEveryKind()) },
                { state: "permission-denied", setup: () => Fixture.failDevices("permission") },
                { state: "discovery-error", setup: () => Fixture.failDevices("other", "no multicast interface is up") },
            ]
            for (const s of homeStates) {
                resetTo(variant)
                s.setup()
                shell = createTemporaryObject(shellComponent, root)
                save(shell, "home", s.state, variant)
                shell.destroy()
            }

            // Home with many peers at the narrowest and at full-screen width.
            for (const size of [{ state: "narrow", width: 360 }, { state: "wide", width: 1280 }]) {
                resetTo(variant)
                const many = devicesOfEveryKind()
                for (let i = 1; i <= 12; ++i)
                    many.push({ name: "Laptop " + i, kind: "desktop", address: "192.168.1." + (100 + i), platform: "linux" })
                Fixture.setDevices(many)
                const window = createTemporaryObject(sizedWindowComponent, root, { width: size.width })
                tryVerify(() => window.visible)
                settle(window.shell)
                grabImage(window.contentItem).save(Fixture.screenshotDir() + "/home-" + size.state + "-" + variant + ".png")
                window.destroy()
            }

            // Prompt
            resetTo(variant)
            Fixture.setDevices(devicesOfEveryKind())
            shell = createTemporaryObject(shellComponent, root)
            Fixture.offer("Pixel 8", [sizes[1]])
            tryVerify(() => shell.currentPrompt && shell.currentPrompt.opened)
            save(shell, "prompt", "one-file", variant)
            shell.currentPrompt.close()
            const many = sizes.slice()
            for (let i = 1; i <= 12; ++i)
                many.push({ name: "IMG_20240" + (100 + i) + ".jpg", size: 2400000 + i * 1000 })
            Fixture.offer("Studio PC with a rather long computer name", many)
            tryVerify(() => shell.currentPrompt && shell.currentPrompt.opened)
            save(shell, "prompt", "many-files", variant)
            shell.currentPrompt.close()
            tryVerify(() => !shell._showingPrompt)
            shell.destroy()

            // A sender with a very long name, in the narrowest window: the name is cut, what
            // it wants is not.
            resetTo(variant)
            let window = createTemporaryObject(sizedWindowComponent, root, { width: 360 })
            tryVerify(() => window.visible)
            Fixture.offer(longName, [sizes[1], sizes[2]])
            tryVerify(() => window.shell.currentPrompt && window.shell.currentPrompt.opened)
            save(window.shell, "prompt", "long-name", variant)
            window.shell.currentPrompt.close()
            tryVerify(() => !window.shell._showingPrompt)
            window.destroy()

            // Send
            const files = sizes.map(f => Fixture.makeFile(f.name.replace(/\//g, "_"), f.size % 100000))
            const sendStates = [
                { state: "empty", port: 1, files: [] },
                { state: "with-files", port: 1, files: files },
                { state: "sending", port: Fixture.silentPeerPort(), files: files, start: true },
                { state: "error", port: Fixture.closedPort(), files: files, start: true, waitForError: true },
            ]
            for (const s of sendStates) {
                resetTo(variant)
                shell = createTemporaryObject(shellComponent, root)
                home(shell).openSendPage(Fixture.device("Studio PC", "127.0.0.1", s.port))
                settle(shell)
                const page = shell.stack.currentItem
                page.filePicker = pickerComponent.createObject(page, { selectedFiles: s.files.map(f => "file://" + f) })
                page.pick()
                if (s.start)
                    page.controller.start()
                if (s.waitForError)
                    tryVerify(() => page.controller.error.length > 0, 10000)
                save(shell, "send", s.state, variant)
                shell.destroy()
            }

            // A send waiting for the answer, part-way (a peer that reads at a steady pace),
            // and cancelled part-way.
            const big = Fixture.makeFile(sizes[0].name, 48 * 1024 * 1024)
            for (const state of ["waiting", "progress", "cancelled"]) {
                resetTo(variant)
                shell = createTemporaryObject(shellComponent, root)
                const port = state === "waiting" ? Fixture.silentPeerPort() : Fixture.pacedPeerPort(6 * 1024 * 1024)
                home(shell).openSendPage(Fixture.device("Studio PC", "127.0.0.1", port))
                settle(shell)
                const page = shell.stack.currentItem
                page.filePicker = pickerComponent.createObject(page, {
                    selectedFiles: [big, files[1], files[2]].map(f => "file://" + f)
                })
                page.pick()
                page.controller.start()
                if (state !== "waiting")
                    tryVerify(() => page.controller.secondsLeft > 0 && page.controller.doneBytes > 8 * 1024 * 1024, 15000)
                if (state === "cancelled")
                    page.controller.cancel()
                save(shell, "send", state, variant)
                shell.destroy()
            }

            // The application's own file dialog, in the files' folder with two ticked.
            resetTo(variant)
            shell = createTemporaryObject(shellComponent, root)
            home(shell).openSendPage(Fixture.device("Studio PC", "127.0.0.1", 1))
            settle(shell)
            const sendPage = shell.stack.currentItem
            sendPage.pick()
            let dialog = null
            tryVerify(() => { dialog = findChild(sendPage, "filePickerDialog"); return dialog && dialog.opened }, 5000)
            dialog.goTo("file://" + files[0].substring(0, files[0].lastIndexOf("/")))
            const pickerList = findChild(dialog, "pickerList")
            tryVerify(() => pickerList.count >= files.length, 5000)
            dialog.toggle("file://" + files[1])
            dialog.toggle("file://" + files[2])
            save(shell, "send", "file-dialog", variant)
            shell.destroy()

            // A long file name and a long peer name in the narrowest window: names are cut,
            // sizes and the remove buttons stay.
            resetTo(variant)
            window = createTemporaryObject(sizedWindowComponent, root, { width: 360 })
            tryVerify(() => window.visible)
            home(window.shell).openSendPage(Fixture.device(longName, "127.0.0.1", 1))
            settle(window.shell)
            const narrowSend = window.shell.stack.currentItem
            const longFile = Fixture.makeFile("quarterly-report-of-the-design-team-with-every-draft-and-all-the-photos-2024.pdf", 4096)
            narrowSend.filePicker = pickerComponent.createObject(narrowSend, { selectedFiles: ["file://" + longFile, "file://" + files[1]] })
            narrowSend.pick()
            save(window.shell, "send", "long-name", variant)
            window.destroy()

            // Transfers
            resetTo(variant)
            shell = createTemporaryObject(shellComponent, root)
            home(shell).openTransfers()
            save(shell, "transfers", "empty", variant)
            const statuses = ["pending", "awaiting", "progress", "completed", "failed", "cancelled", "rejected"]
            for (let status = 6; status >= 0; --status) {
                Fixture.upsertTransfer({
                    id: "s" + status, peer: status % 2 ? "Pixel 8" : "Studio PC",
                    files: status === 3 ? [sizes[1]] : sizes, status: status,
                    transferred: status === 2 ? 400000000 : 0
                })
            }
            Fixture.upsertTransfer({ id: "zero", peer: "Pixel 8", files: [], status: 2, transferred: 0 })
            save(shell, "transfers", "every-status", variant)
            shell.destroy()

            // History: both directions, every finished status, today and older, a received
            // file since moved, and one running with its figures.
            resetTo(variant)
            shell = createTemporaryObject(shellComponent, root)
            home(shell).openTransfers()
            const kept = Fixture.makeFile("report.pdf", 1536)
            const today = new Date()
            today.setHours(14, 3, 0, 0)
            const older = new Date(2026, 11, 3, 9, 41).getTime()
            const history = [
                { status: 6, outgoing: true, peer: "Pixel 8", files: [sizes[2]], endedAt: older },
                { status: 5, outgoing: false, peer: "Studio PC", files: sizes, endedAt: older },
                { status: 4, outgoing: true, peer: "Studio PC", files: [sizes[0]], endedAt: older },
                { status: 3, outgoing: false, peer: "Pixel 8", files: [sizes[2]], endedAt: older, saved: ["/nonexistent/notes.txt"] },
                { status: 6, outgoing: false, peer: "Mystery box", files: sizes, endedAt: today.getTime() - 3600000 },
                { status: 5, outgoing: true, peer: "Pixel 8", files: sizes, endedAt: today.getTime() - 1800000 },
                { status: 4, outgoing: false, peer: "Pixel 8", files: [sizes[0]], endedAt: today.getTime() - 600000 },
                { status: 3, outgoing: true, peer: "Studio PC", files: sizes, endedAt: today.getTime() - 60000 },
                { status: 3, outgoing: false, peer: "Studio PC", files: [sizes[1]], endedAt: today.getTime(), saved: [kept] },
                { status: 2, outgoing: true, peer: "Pixel 8", files: [sizes[0]], transferred: 293601280, rate: 48234496 },
            ]
            for (let i = 0; i < history.length; ++i) {
                const h = history[i]
                Fixture.upsertTransfer({ id: "h" + i, peer: h.peer, files: h.files, status: h.status, outgoing: h.outgoing,
                                         endedAt: h.endedAt || 0, saved: h.saved || [], transferred: h.transferred || 0,
                                         rate: h.rate || -1 })
            }
            save(shell, "transfers", "history", variant)
            shell.destroy()

            // Long peer names in the narrowest window: every state still shows.
            resetTo(variant)
            window = createTemporaryObject(sizedWindowComponent, root, { width: 360 })
            tryVerify(() => window.visible)
            home(window.shell).openTransfers()
            for (let status = 6; status >= 0; --status) {
                Fixture.upsertTransfer({
                    id: "s" + status, peer: status % 2 ? longName : "Pixel 8",
                    files: status === 3 ? [sizes[1]] : sizes, status: status,
                    transferred: status === 2 ? 400000000 : 0
                })
            }
            save(window.shell, "transfers", "long-name", variant)
            window.destroy()
        }

        function resetTo(variant) {
            Fixture.reset()
            const parts = variant.split("-")
            Fixture.setLanguage(parts[0])
            Ui.dark = parts[1] === "dark"
        }

        function test_render_data() {
            return [{ tag: "en-light" }, { tag: "en-dark" }, { tag: "zh-light" }, { tag: "zh-dark" }]
        }
        function test_render(data) {
            render(data.tag)
        }
    }
}
