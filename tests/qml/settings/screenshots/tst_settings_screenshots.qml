import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtTest
import Larkspire
import LarkspireTest

// Renders the settings page (with its dialogs), the update banner and both forms of the
// update dialog in English and Chinese, light and dark, into PNG files in the build
// folder's screenshots/.
TestCase {
    id: testCase
    name: "SettingsScreenshots"
    when: windowShown

    // A window of its own, styled like the application's, so dialogs on its overlay are in
    // the picture and take the theme.
    Component {
        id: windowComponent
        ApplicationWindow {
            id: window
            property alias stack: stack
            property alias banner: banner
            property alias home: home
            width: 480
            height: 760
            visible: true
            Material.theme: Ui.dark ? Material.Dark : Material.Light
            Material.primary: Ui.primary
            Material.accent: Ui.primary
            Material.background: Ui.surface
            Material.foreground: Ui.surfaceForeground
            color: Ui.surface

            StackView {
                id: stack
                anchors.fill: parent
                initialItem: Page {
                    id: home
                    background: Rectangle { color: Ui.surface }
                    header: AppBar { title: AppState.localization.l.appTitle }
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0
                        UpdateBanner { id: banner; Layout.fillWidth: true }
                        SelfBanner { displayName: "Test PC"; ready: true; Layout.fillWidth: true }
                        Divider { Layout.fillWidth: true }
                        Item { Layout.fillHeight: true }
                    }
                }
            }
        }
    }

    function initTestCase() {
        Ui.animationDuration = 0
        // A new window opens under the pointer's last place, often on its back button:
        // no tooltip opens from a hover here.
        Ui.toolTipDelay = 24 * 3600 * 1000
    }

    function resetTo(variant) {
        SettingsFixture.reset()
        const parts = variant.split("-")
        SettingsFixture.setLanguage(parts[0])
        Ui.dark = parts[1] === "dark"
        SettingsFixture.setLanAddress("192.168.1.20")
        // The usual port when it is free on loopback, else whatever the system gives.
        SettingsFixture.setServerPort(53317)
    }

    function save(window, screen, state, variant) {
        tryVerify(() => !window.stack.busy, 5000)
        // The pointer rests on the middle of the title, over no control: a button it
        // happened to be over would be drawn hovered.
        // Two moves: a move to where the pointer already is (the same spot in the last
        // window) is dropped as no move at all, and the controls keep their hover.
        mouseMove(window.contentItem, window.width / 2, Ui.appBarHeight / 2 - 1)
        mouseMove(window.contentItem, window.width / 2, Ui.appBarHeight / 2)
        wait(200) // bindings, layouts and the software renderer catch up
        const root = window.Overlay.overlay.parent
        const path = SettingsFixture.screenshotDir() + "/" + screen + "-" + state + "-" + variant + ".png"
        grabImage(root).save(path) // throws when it cannot write
    }

    function openSettings(window) {
        window.stack.push(Qt.resolvedUrl("qrc:/qt/qml/Larkspire/SettingsPage.qml"), {}, StackView.Immediate)
        const page = window.stack.currentItem
        tryVerify(() => findChild(page, "settingsList") !== null, 5000)
        return page
    }

    function withWindow(body, width) {
        const window = createTemporaryObject(windowComponent, testCase, width ? { width: width } : {})
        tryVerify(() => window.active || window.visible)
        body(window)
        window.close()
    }

    function render(variant) {
        // Settings page
        resetTo(variant)
        SettingsFixture.setLastCheckedAgo(5 * 60 * 1000)
        withWindow(window => {
            const page = openSettings(window)
            tryCompare(findChild(page, "lanAddressRow"), "subtitle", "192.168.1.20")
            save(window, "settings", "loaded", variant)

            findChild(page, "displayNameRow").clicked()
            tryVerify(() => page.dialog && page.dialog.opened)
            save(window, "settings", "rename-dialog", variant)
            page.dialog.close()
            tryVerify(() => page.dialog === null)

            findChild(page, "languageRow").clicked()
            tryVerify(() => page.dialog && page.dialog.opened)
            save(window, "settings", "language-dialog", variant)
            page.dialog.close()
            tryVerify(() => page.dialog === null)
        })

        // Background running and start at login in the narrowest window, scrolled to the
        // end where they are: both on where a tray exists, and the note where none does.
        // (A window taller than the test screen keeps the pointer's hover on its controls.)
        for (const tray of [true, false]) {
            resetTo(variant)
            SettingsFixture.setTray(tray)
            if (tray) {
                BackgroundMode.setEnabled(true)
                BackgroundMode.setStartsAtLogin(true)
            }
            withWindow(window => {
                const page = openSettings(window)
                tryCompare(findChild(page, "lanAddressRow"), "subtitle", "192.168.1.20")
                // The rows are still laying out for a while: scroll to the end once the
                // list's height has held still, then check the last row is in view.
                const flick = findChild(page, "settingsList").contentItem
                let height = -1
                for (let i = 0; i < 25 && flick.contentHeight !== height; ++i) {
                    height = flick.contentHeight
                    wait(200)
                }
                flick.contentY = Math.max(0, flick.contentHeight - flick.height)
                wait(100)
                const last = findChild(page, "startAtLoginRow")
                const bottom = last.mapToItem(flick, 0, last.height).y
                verify(bottom <= flick.height && bottom > flick.height - 40, "last row in view: " + bottom)
                save(window, "notification-settings", tray ? "on" : "no-tray", variant)
            }, 360)
        }

        // The narrowest window the application allows, and a full-screen one.
        for (const size of [{ state: "narrow", width: 360 }, { state: "wide", width: 1280 }]) {
            resetTo(variant)
            SettingsFixture.setLastCheckedAgo(5 * 60 * 1000)
            withWindow(window => {
                const page = openSettings(window)
                tryCompare(findChild(page, "lanAddressRow"), "subtitle", "192.168.1.20")
                save(window, "settings", size.state, variant)
            }, size.width)
        }

        // Save folder: one chosen, one gone missing, and the folder dialog.
        resetTo(variant)
        withWindow(window => {
            const page = openSettings(window)
            tryCompare(findChild(page, "lanAddressRow"), "subtitle", "192.168.1.20")
            page.controller.chooseSaveFolder("file://" + SettingsFixture.scratchFolder("Received", true))
            save(window, "settings-save-folder", "chosen", variant)
            page.controller.chooseSaveFolder("file://" + SettingsFixture.scratchFolder("Unplugged drive", false))
            tryVerify(() => findChild(page, "saveFolderProblem").visible)
            save(window, "settings-save-folder", "missing", variant)
            findChild(page, "saveFolderRow").clicked()
            let dialog = null
            tryVerify(() => { dialog = findChild(page, "filePickerDialog"); return dialog !== null && dialog.opened }, 5000)
            dialog.goTo("file://" + SettingsFixture.scratchFolder("", true))
            tryVerify(() => findChild(dialog, "pickerList").count > 0, 5000)
            save(window, "settings-save-folder", "dialog", variant)
            dialog.close()
        })

        resetTo(variant)
        SettingsFixture.setLanAddress(undefined)
        SettingsFixture.setServerPort(-1)
        SettingsFixture.setPackageInfo(undefined)
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12 }, 3000)
        withWindow(window => {
            const page = openSettings(window)
            findChild(page, "checkRow").clicked()
            tryVerify(() => page.controller.checking)
            save(window, "settings", "unknown-and-checking", variant)
            window.stack.pop(StackView.Immediate)
        })

        // Banner
        resetTo(variant)
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12 })
        withWindow(window => {
            AppState.pendingUpdateProvider.notifier.forceRefresh()
            tryVerify(() => window.banner.visible, 10000)
            save(window, "banner", "shown", variant)
        })

        // Update dialog, both forms
        const dialogs = [
            { state: "update", fields: { hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12,
                                         releaseNotes: "• Sending resumes after a dropped connection.\n• The transfers page shows speeds.\n• Fixes for Chinese file names.",
                                         downloadUrl: "https://example.com/duzi-1.5.0.exe" } },
            { state: "update-no-download", fields: { hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12, releaseNotes: "" } },
            { state: "up-to-date", fields: { hasUpdate: false, latestVersion: "1.4.2", latestBuildNumber: 9 } },
        ]
        // The full form again in the narrowest window: its actions stack.
        dialogs.push({ state: "narrow", fields: dialogs[0].fields, width: 360 })
        for (const d of dialogs) {
            resetTo(variant)
            withWindow(window => {
                const dialog = dialogComponent.createObject(window.home, { status: SettingsFixture.status(d.fields) })
                dialog.open()
                tryVerify(() => dialog.opened)
                save(window, "update-dialog", d.state, variant)
                dialog.close()
                dialog.destroy()
            }, d.width)
        }
    }

    Component {
        id: dialogComponent
        UpdateDialog {}
    }

    function test_render_data() {
        return [{ tag: "en-light" }, { tag: "en-dark" }, { tag: "zh-light" }, { tag: "zh-dark" }]
    }
    function test_render(data) {
        render(data.tag)
    }
}
