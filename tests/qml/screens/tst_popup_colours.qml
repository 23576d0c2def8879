import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Larkspire
import LarkspireTest

// Popups take the theme's colours, not the style's default accent: the ones Qt itself puts
// on the window (tooltips) as well as our dialogs, in a window styled only as the
// application's is.
Item {
    id: root
    width: 480
    height: 760

    TestCase {
        id: testCase
        name: "PopupColours"
        when: windowShown

        Component {
            id: windowComponent
            ApplicationWindow {
                property alias shell: shell
                width: 480
                height: 760
                visible: true
                Material.theme: Ui.dark ? Material.Dark : Material.Light
                AppShell { id: shell; anchors.fill: parent }
            }
        }
        Component {
            id: renameComponent
            SettingsNameDialog {}
        }

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
            failOnWarning(/.?/)
        }
        function cleanup() {
            Ui.dark = false
        }

        // The prompt dims the window with the theme's scrim, as the other dialogs do: never
        // the style's light dimming in the dark theme.
        function test_the_prompt_dims_with_the_theme_scrim_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_the_prompt_dims_with_the_theme_scrim(data) {
            Ui.dark = data.dark
            Fixture.setDevices([])
            const window = createTemporaryObject(windowComponent, root)
            tryVerify(() => window.visible)
            Fixture.offer("Pixel 8", [{ name: "a.txt", size: 3 }])
            tryVerify(() => window.shell.currentPrompt && window.shell.currentPrompt.opened)
            wait(100) // the software renderer catches up
            const seen = grabImage(window.contentItem).pixel(4, window.height - 4)
            const a = Ui.modalScrim.a
            for (const c of ["r", "g", "b"]) {
                const expected = Ui.surface[c] * (1 - a) + Ui.scrim[c] * a
                verify(Math.abs(seen[c] - expected) < 4 / 255, c + ": " + seen + " against " + expected)
            }
            window.shell.currentPrompt.close()
            tryVerify(() => !window.shell._showingPrompt)
        }

        // An icon button's tip waits for the pointer to rest, and comes at once for the
        // keyboard.
        function test_icon_button_tips() {
            const window = createTemporaryObject(windowComponent, root)
            tryVerify(() => window.visible)
            const shell = window.shell
            tryVerify(() => shell.stack.depth === 1 && !shell.stack.busy, 5000)
            waitForRendering(shell)
            const button = findChild(shell.stack.currentItem, "settingsButton")
            // The tooltip is shared: it counts only when it is over this button.
            const tipShown = () => {
                const tip = button.ToolTip.toolTip
                return tip !== null && tip.visible && tip.parent === button
            }
            mouseMove(shell, 1, shell.height - 1)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.hovered)
            wait(Ui.toolTipDelay / 3)
            verify(!tipShown(), "the tip opened before the pointer rested")
            tryVerify(tipShown, Ui.toolTipDelay * 4)
            mouseMove(shell, 1, shell.height - 1)
            tryVerify(() => !tipShown(), 2000)

            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus)
            tryVerify(tipShown, Ui.toolTipDelay / 3)
            compare(button.ToolTip.toolTip.text, button.tip)
        }

        function test_every_popup_takes_the_theme_accent_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_every_popup_takes_the_theme_accent(data) {
            Ui.dark = data.dark
            const window = createTemporaryObject(windowComponent, root)
            tryVerify(() => window.visible)
            const home = window.shell.stack.currentItem
            const button = findChild(home, "settingsButton")
            button.ToolTip.show(button.tip)
            tryVerify(() => button.ToolTip.toolTip.visible, 5000) // after the tip's delay
            compare(button.ToolTip.toolTip.Material.accent, Ui.primary)
            button.ToolTip.hide()

            const dialog = createTemporaryObject(renameComponent, home, { currentName: "Test PC" })
            dialog.open()
            tryVerify(() => dialog.opened)
            // The text cursor and the field's underline draw in the accent.
            compare(findChild(dialog, "nameField").Material.accent, Ui.primary)
            compare(dialog.Material.primary, Ui.primary)
            dialog.close()
            tryVerify(() => !dialog.visible)
        }
    }
}
