import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// Renders the ways round a network that hides peers, in English and Chinese, light and
// dark: the "Send to address" dialog and each of its answers, remembered devices
// (reachable and not), the help when nobody is found, and the network rows of the
// settings page.
Item {
    id: root
    width: 480
    height: 760

    TestCase {
        name: "NetworkScreenshots"
        anchors.fill: parent
        when: windowShown

        Component {
            id: shellComponent
            AppShell { anchors.fill: parent }
        }

        function initTestCase() {
            Ui.animationDuration = 0
            Ui.toolTipDelay = 24 * 3600 * 1000 // no tooltip opens from a hover
        }

        function resetTo(variant) {
            Fixture.reset()
            const parts = variant.split("-")
            Fixture.setLanguage(parts[0])
            Ui.dark = parts[1] === "dark"
        }

        function save(shell, screen, state, variant) {
            tryVerify(() => !shell.stack.busy, 5000)
            mouseMove(shell, shell.width / 2, shell.height - 1)
            wait(200)
            grabImage(shell.Window.window.contentItem).save(
                Fixture.screenshotDir() + "/" + screen + "-" + state + "-" + variant + ".png")
        }

        function visibleChild(item, name) {
            let found = null
            tryVerify(() => { found = findChild(item, name); return found !== null && found.visible }, 8000, name)
            return found
        }

        function render(variant) {
            // The dialog, empty and with each answer.
            const answers = [
                { state: "dialog", text: () => "" },
                { state: "invalid", text: () => "192.168.1.300" },
                { state: "refused", text: () => "127.0.0.1:" + Fixture.closedPort() },
                { state: "not-ours", text: () => "127.0.0.1:" + Fixture.foreignServerPort() },
                { state: "timed-out", text: () => "127.0.0.1:" + Fixture.silentPeerPort() },
            ]
            for (const a of answers) {
                resetTo(variant)
                Fixture.setDevices([])
                const shell = createTemporaryObject(shellComponent, root)
                const home = shell.stack.get(0)
                visibleChild(home, "selfBanner")
                const dialog = home.openSendToAddress()
                dialog.reach.limitMs = 300
                tryVerify(() => dialog.opened)
                dialog.text = a.text()
                if (a.state !== "dialog") {
                    dialog.connectNow()
                    visibleChild(dialog.contentItem, "addressError")
                }
                save(shell, "home-send-to-address", a.state, variant)
                dialog.close()
                shell.destroy()
            }

            // Remembered devices next to discovered ones: one answers, one does not.
            for (const reachable of [true, false]) {
                resetTo(variant)
                Fixture.useLoopbackServer()
                Fixture.setDevices([{ name: "Pixel 8", kind: "mobile", address: "192.168.1.23", platform: "android" }])
                const shell = createTemporaryObject(shellComponent, root)
                tryVerify(() => Fixture.serverPort() > 0)
                if (reachable)
                    Fixture.rememberDevice("Office NAS", "127.0.0.1", Fixture.serverPort())
                else
                    Fixture.rememberDevice("Office NAS", "127.0.0.1", Fixture.closedPort(), "gone-id")
                AppState.rememberedDevices.setChecking(false)
                AppState.rememberedDevices.setChecking(true)
                const list = visibleChild(shell.stack.get(0), "deviceList")
                tryCompare(list, "count", 2)
                tryVerify(() => AppState.rememberedDevices.entries[0].reachable === reachable, 5000)
                save(shell, "home-remembered", reachable ? "reachable" : "unreachable", variant)
                shell.destroy()
            }

            // Nobody found.
            {
                resetTo(variant)
                Fixture.setDevices([])
                const shell = createTemporaryObject(shellComponent, root)
                const home = shell.stack.get(0)
                visibleChild(home, "emptyState")
                home.nobodyFoundDelay = 100
                visibleChild(home, "nobodyFound")
                save(shell, "home-nobody-found", "help", variant)
                shell.destroy()
            }

            // The network rows of the settings page, with all interfaces and with a choice.
            for (const state of ["all", "chosen"]) {
                resetTo(variant)
                Fixture.setDevices([])
                if (state === "chosen") {
                    const names = AppState.networkSettings.availableInterfaces()
                    AppState.networkSettings.setInterfaces(names.length > 0 ? [names[0]] : ["eth0"])
                    AppState.networkSettings.setVisible(false)
                }
                const shell = createTemporaryObject(shellComponent, root)
                const home = shell.stack.get(0)
                visibleChild(home, "selfBanner")
                home.openSettings()
                tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
                const settings = shell.stack.currentItem
                const rows = visibleChild(settings, "addressesRow")
                const list = findChild(settings, "settingsList")
                const flick = list.contentItem
                flick.contentY = Math.max(0, Math.min(rows.mapToItem(flick.contentItem, 0, 0).y - 120,
                                                      flick.contentHeight - flick.height))
                save(shell, "settings-network", state, variant)
                shell.destroy()
            }
        }

        function test_render_data() {
            return [{ tag: "en-light" }, { tag: "en-dark" }, { tag: "zh-light" }, { tag: "zh-dark" }]
        }
        function test_render(data) {
            render(data.tag)
        }
    }
}
