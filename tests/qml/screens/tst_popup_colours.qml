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
