import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The icons come from the font inside the executable. Run with the system's font folder
// hidden (see tests/qml/CMakeLists.txt), so a glyph that still needed an installed font
// would come out in some fallback font or as an empty box.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    // Every MaterialIcon below `item` that is visible.
    function icons(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.font !== undefined && child.font.family === Icons.family && child.text.length === 1)
                found.push(child)
            icons(child, found)
        }
        return found
    }

    TestCase {
        name: "IconFont"
        when: windowShown

        function test_fontLoadsFromTheExecutable() {
            tryCompare(Icons._loader, "status", FontLoader.Ready, 5000)
            compare(Icons.family, "Material Icons")
            verify(Qt.fontFamilies().indexOf(Icons.family) >= 0)
        }

        function test_everyScreenDrawsItsIcons() {
            Fixture.reset()
            Ui.animationDuration = 0
            Fixture.setDevices([{ name: "Peer", kind: "mobile", address: "127.0.0.1" }])
            Fixture.upsertTransfer({ id: "s1", peer: "Peer", files: [{ name: "a.txt", size: 5 }], status: TransferStatus.Completed, transferred: 5 })
            const shell = createTemporaryObject(shellComponent, root)
            waitForRendering(shell)
            // The pages behind the home page's bar, each checked while shown.
            for (const name of ["transfersButton", "settingsButton"]) {
                const button = findChild(shell, name)
                verify(button, name)
                mouseClick(button)
                tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy, 5000)
                checkIcons(shell.stack.currentItem)
                shell.stack.pop(null, StackView.Immediate)
            }
            checkIcons(shell)
        }

        function checkIcons(page) {
            const found = icons(page, [])
            verify(found.length > 0, "no icons on " + page)
            for (const icon of found) {
                // The family actually used: the font inside the executable, not a fallback.
                compare(icon.fontInfo.family, Icons.family, "icon " + icon.text.codePointAt(0).toString(16))
                verify(icon.contentWidth > 0 && icon.contentHeight > 0)
            }
        }
    }
}
