import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Larkspire
import LarkspireTest

// The strip announcing the pending update: nothing at all without one, the bare version in
// its title, the dialog on a tap, and closing it for this run.
TestCase {
    id: testCase
    name: "UpdateBanner"
    width: 480
    height: 760
    when: windowShown
    visible: true

    property var messages: []

    // The two ways a page can hold the banner: in a column layout, or in a plain slot that
    // takes its children's height.
    Component {
        id: layoutHost
        ColumnLayout {
            property alias banner: banner
            property alias below: below
            width: testCase.width
            spacing: 0
            UpdateBanner {
                id: banner
                Layout.fillWidth: true
                onMessageRequested: text => testCase.messages.push(text)
            }
            Rectangle { id: below; implicitHeight: 40; Layout.fillWidth: true }
        }
    }
    Component {
        id: slotHost
        Column {
            property alias banner: banner
            property alias below: below
            width: testCase.width
            Item {
                width: parent.width
                height: childrenRect.height
                UpdateBanner { id: banner; width: parent.width }
            }
            Rectangle { id: below; height: 40; width: parent.width }
        }
    }

    function init() {
        SettingsFixture.reset()
        // The real dialog and banner, with whatever Qt's components load for them: any
        // warning is a fault.
        failOnWarning(/.?/)
        messages = []
    }

    function announce(version, build) {
        SettingsFixture.serveManifest({ latestVersion: version, latestBuildNumber: build,
                                        downloads: { windows: "https://example.com/duzi.exe" } })
        AppState.pendingUpdateProvider.notifier.forceRefresh()
        tryVerify(() => AppState.pendingUpdateProvider.value !== undefined, 10000)
    }

    function test_no_gap_without_a_pending_update_data() {
        return [{ tag: "layout", host: layoutHost }, { tag: "slot", host: slotHost }]
    }
    function test_no_gap_without_a_pending_update(data) {
        const host = createTemporaryObject(data.host, testCase)
        waitForRendering(host)
        verify(!host.banner.visible)
        compare(host.banner.height, 0)
        compare(host.below.y, 0)

        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible && host.below.y >= 56)
        compare(host.below.y, host.banner.height)

        AppState.pendingUpdateProvider.notifier.clear()
        tryCompare(host.below, "y", 0)
    }

    function test_title_shows_the_bare_version() {
        const host = createTemporaryObject(layoutHost, testCase)
        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible)
        compare(findChild(host.banner, "updateBannerTitle").text, "Version 1.5.0 is available")
        compare(findChild(host.banner, "updateBannerSubtitle").text, "Tap to see what's new.")
        compare(findChild(host.banner, "updateBannerDismiss").tip, "Dismiss")

        SettingsFixture.setLanguage("zh")
        compare(findChild(host.banner, "updateBannerTitle").text, "有新版本 1.5.0")
        compare(findChild(host.banner, "updateBannerSubtitle").text, "点击查看更新内容。")
        compare(findChild(host.banner, "updateBannerDismiss").tip, "忽略")
    }

    function test_tap_opens_the_dialog_with_the_pending_release() {
        const host = createTemporaryObject(layoutHost, testCase)
        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible)
        mouseClick(host.banner, 100, host.banner.height / 2)
        tryVerify(() => host.banner.dialog && host.banner.dialog.opened)
        const dialog = host.banner.dialog
        compare(findChild(dialog, "updateTitle").text, "Update available · 1.5.0")
        compare(findChild(dialog, "updateBody").text, "You're on 1.4.2+9. Latest is 1.5.0+12.")

        // The dialog keeps its release while the pending update goes away under it.
        AppState.pendingUpdateProvider.notifier.clear()
        compare(findChild(dialog, "updateTitle").text, "Update available · 1.5.0")
        mouseClick(findChild(dialog, "laterButton"))
        tryVerify(() => host.banner.dialog === null)
    }

    function test_enter_on_the_banner_opens_the_dialog_data() {
        return [{ tag: "return", key: Qt.Key_Return }, { tag: "keypad enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier }]
    }
    function test_enter_on_the_banner_opens_the_dialog(data) {
        const host = createTemporaryObject(layoutHost, testCase)
        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible)
        host.banner.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key, data.modifiers || Qt.NoModifier)
        tryVerify(() => host.banner.dialog && host.banner.dialog.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => host.banner.dialog === null)
    }

    function test_skip_from_the_banner_hides_it_for_good() {
        const host = createTemporaryObject(layoutHost, testCase)
        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible)
        mouseClick(host.banner, 100, host.banner.height / 2)
        tryVerify(() => host.banner.dialog && host.banner.dialog.opened)
        mouseClick(findChild(host.banner.dialog, "skipButton"))
        tryVerify(() => !host.banner.visible)
        compare(SettingsFixture.preference("lk.dismissed_update"), "1.5.0+12")

        // A later automatic check does not announce it again.
        SettingsFixture.advanceClock(7 * 3600 * 1000)
        const before = SettingsFixture.requestCount()
        AppState.pendingUpdateProvider.notifier.forceRefresh()
        tryVerify(() => SettingsFixture.requestCount() > before, 10000)
        wait(300)
        verify(!host.banner.visible)
    }

    function test_close_button_clears_without_opening_the_dialog() {
        const host = createTemporaryObject(layoutHost, testCase)
        announce("1.5.0", 12)
        tryVerify(() => host.banner.visible)
        mouseClick(findChild(host.banner, "updateBannerDismiss"))
        tryVerify(() => !host.banner.visible)
        verify(host.banner.dialog === null)
        compare(AppState.pendingUpdateProvider.value, undefined)
        // Nothing persisted: the release is not skipped.
        compare(SettingsFixture.preference("lk.dismissed_update"), undefined)
    }
}
