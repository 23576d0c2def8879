import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The update dialog in both forms, its optional parts, and what its buttons do.
TestCase {
    id: testCase
    name: "UpdateDialog"
    width: 480
    height: 760
    when: windowShown
    visible: true

    property var messages: []
    property var opened: []

    Component {
        id: dialogComponent
        UpdateDialog {
            onMessageRequested: text => testCase.messages.push(text)
        }
    }

    function init() {
        SettingsFixture.reset()
        // The real dialog and banner, with whatever Qt's components load for them: any
        // warning is a fault.
        failOnWarning(/.?/)
        messages = []
        UrlOpener.handler = address => { testCase.opened.push(address); return true }
        opened = []
    }
    function cleanup() {
        UrlOpener.handler = undefined
    }

    function show(fields) {
        const dialog = createTemporaryObject(dialogComponent, testCase, { status: SettingsFixture.status(fields) })
        dialog.open()
        tryVerify(() => dialog.opened)
        return dialog
    }
    function part(dialog, name) {
        const item = findChild(dialog, name)
        verify(item, name)
        return item
    }
    function shows(dialog, name) {
        const item = findChild(dialog, name)
        return !!item && item.visible
    }

    function test_update_form() {
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12,
                              releaseNotes: "Faster sending.\nFixed the tray icon.",
                              downloadUrl: "https://example.com/duzi-1.5.0.exe" })
        compare(part(dialog, "updateTitle").text, "Update available · 1.5.0")
        compare(part(dialog, "updateBody").text, "You're on 1.4.2+9. Latest is 1.5.0+12.")
        verify(shows(dialog, "releaseNotesHeading"))
        compare(part(dialog, "releaseNotesHeading").text, "What's new")
        // Notes unchanged, line break included.
        compare(part(dialog, "releaseNotesText").text, "Faster sending.\nFixed the tray icon.")
        verify(!shows(dialog, "noDownloadNotice"))
        verify(shows(dialog, "skipButton") && shows(dialog, "laterButton") && shows(dialog, "downloadButton"))
        verify(part(dialog, "downloadButton").enabled)
        verify(!shows(dialog, "okButton"))
        // Skip, Later, Download from left to right.
        verify(part(dialog, "skipButton").x < part(dialog, "laterButton").x)
        verify(part(dialog, "laterButton").x < part(dialog, "downloadButton").x)
    }

    // At the window's narrowest the three actions do not fit in a row: they stack, the
    // main one on top, every one whole and within the dialog.
    function test_actions_stack_when_narrow() {
        const narrow = createTemporaryObject(narrowArea, testCase)
        const dialog = createTemporaryObject(dialogComponent, narrow, {
            parent: narrow, status: SettingsFixture.status({ hasUpdate: true, latestVersion: "1.5.0",
                latestBuildNumber: 12, downloadUrl: "https://example.com/duzi-1.5.0.exe" }) })
        dialog.open()
        tryVerify(() => dialog.opened)
        verify(dialog.width <= narrow.width, "dialog " + dialog.width)
        const buttons = ["downloadButton", "laterButton", "skipButton"].map(name => part(dialog, name))
        for (const b of buttons) {
            const box = b.mapToItem(dialog.contentItem.parent, 0, 0)
            verify(box.x >= 0 && box.x + b.width <= dialog.width, b.objectName + " at " + box.x)
            verify(b.width >= b.implicitWidth, b.objectName + " cut")
        }
        verify(buttons[0].y < buttons[1].y && buttons[1].y < buttons[2].y)
        compare(buttons[0].width, buttons[2].width)
    }
    Component {
        id: narrowArea
        Item { width: 360; height: 760 }
    }

    function test_up_to_date_form() {
        const dialog = show({ hasUpdate: false, latestVersion: "1.4.2", latestBuildNumber: 9, releaseNotes: "Old notes" })
        compare(part(dialog, "updateTitle").text, "You're up to date")
        compare(part(dialog, "updateBody").text, "Running 1.4.2+9.\nLatest released: 1.4.2+9.")
        verify(!shows(dialog, "releaseNotes"))
        verify(!shows(dialog, "noDownloadNotice"))
        verify(!shows(dialog, "skipButton") && !shows(dialog, "laterButton") && !shows(dialog, "downloadButton"))
        verify(shows(dialog, "okButton"))
        compare(part(dialog, "okButton").text, "OK")
        mouseClick(part(dialog, "okButton"))
        tryVerify(() => !dialog.visible)
    }

    function test_texts_in_chinese() {
        SettingsFixture.setLanguage("zh")
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12 })
        compare(part(dialog, "updateTitle").text, "有新版本 · 1.5.0")
        compare(part(dialog, "updateBody").text, "当前版本 1.4.2+9，最新版本 1.5.0+12。")
        compare(part(dialog, "noDownloadNotice").text, "当前平台暂无可用安装包。")
    }

    function test_release_notes_heading_only_for_notes_data() {
        return [
            { tag: "absent", notes: undefined, shown: false },
            { tag: "empty", notes: "", shown: false },
            { tag: "present", notes: "Bug fixes", shown: true },
        ]
    }
    function test_release_notes_heading_only_for_notes(data) {
        const fields = { hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12, downloadUrl: "https://example.com/a.exe" }
        if (data.notes !== undefined)
            fields.releaseNotes = data.notes
        const dialog = show(fields)
        compare(shows(dialog, "releaseNotesHeading"), data.shown)
        compare(shows(dialog, "releaseNotesText"), data.shown)
    }

    function test_no_download_disables_download_and_shows_notice() {
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12 })
        const notice = part(dialog, "noDownloadNotice")
        verify(notice.visible)
        compare(notice.text, "No download is published for this platform yet.")
        compare(notice.color, Ui.error)
        const download = part(dialog, "downloadButton")
        verify(!download.enabled)
        mouseClick(download)
        wait(50)
        verify(dialog.visible)
        compare(opened.length, 0)
        // Later still works.
        mouseClick(part(dialog, "laterButton"))
        tryVerify(() => !dialog.visible)
    }

    function test_download_data() {
        return [
            { tag: "opened", url: "https://example.com/duzi-1.5.0.exe", answer: true, closes: true, messages: [] },
            { tag: "refused", url: "HTTPS://Example.COM/duzi-1.5.0.exe", answer: false, closes: true,
              messages: ["Could not open https://example.com/duzi-1.5.0.exe"] },
            { tag: "opener fails", url: "https://example.com/duzi-1.5.0.exe", answer: "throw", closes: false, messages: [] },
            { tag: "not a URL", url: "http://exa mple.com/%zz", answer: true, closes: false, messages: [] },
        ]
    }
    function test_download(data) {
        UrlOpener.handler = address => {
            testCase.opened.push(address)
            if (data.answer === "throw")
                throw new Error("no browser")
            return data.answer
        }
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12, downloadUrl: data.url })
        // The opener logs its own failure; that one is expected.
        if (data.answer === "throw")
            ignoreWarning(/URL handler failed/)
        mouseClick(part(dialog, "downloadButton"))
        if (data.closes)
            tryVerify(() => !dialog.visible)
        else
            verify(dialog.visible)
        compare(messages, data.messages)
    }

    function test_later_and_tap_outside_record_nothing_data() {
        return [{ tag: "later" }, { tag: "tap outside" }, { tag: "escape" }]
    }
    function test_later_and_tap_outside_record_nothing(data) {
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12 })
        let finished = 0
        dialog.finished.connect(() => ++finished)
        if (data.tag === "later")
            mouseClick(part(dialog, "laterButton"))
        else if (data.tag === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(testCase, 5, 5)
        tryVerify(() => !dialog.visible)
        compare(finished, 1)
        compare(SettingsFixture.preference("lk.dismissed_update"), undefined)
    }

    // Enter presses the filled button unless another button has the focus; Escape is Later
    // (or OK when there is no update).
    function test_keys_press_the_dialog_buttons_data() {
        const url = "https://example.com/duzi-1.5.0.exe"
        return [
            { tag: "enter downloads", fields: { hasUpdate: true, downloadUrl: url }, key: Qt.Key_Return,
              closes: true, opened: [url] },
            { tag: "keypad enter downloads", fields: { hasUpdate: true, downloadUrl: url }, key: Qt.Key_Enter,
              modifiers: Qt.KeypadModifier, closes: true, opened: [url] },
            { tag: "enter on a focused later", fields: { hasUpdate: true, downloadUrl: url }, focus: "laterButton",
              key: Qt.Key_Return, closes: true, opened: [] },
            { tag: "enter without a download stays", fields: { hasUpdate: true }, key: Qt.Key_Return,
              closes: false, opened: [] },
            { tag: "escape is later", fields: { hasUpdate: true, downloadUrl: url }, key: Qt.Key_Escape,
              closes: true, opened: [] },
            { tag: "enter when up to date is OK", fields: { hasUpdate: false }, key: Qt.Key_Return,
              closes: true, opened: [] },
        ]
    }
    function test_keys_press_the_dialog_buttons(data) {
        const fields = Object.assign({ latestVersion: "1.5.0", latestBuildNumber: 12 }, data.fields)
        const dialog = show(fields)
        let finished = 0
        dialog.finished.connect(() => ++finished)
        if (data.focus)
            part(dialog, data.focus).forceActiveFocus()
        keyClick(data.key, data.modifiers || Qt.NoModifier)
        if (data.closes) {
            tryVerify(() => !dialog.visible)
            compare(finished, 1)
        } else {
            wait(50)
            verify(dialog.visible)
        }
        compare(opened, data.opened)
        compare(SettingsFixture.preference("lk.dismissed_update"), undefined)
    }

    function test_skip_records_the_pending_release_and_hides_it() {
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12 })
        AppState.pendingUpdateProvider.notifier.forceRefresh()
        tryVerify(() => AppState.pendingUpdateProvider.value !== undefined, 10000)
        // A dialog with the same release, as a manual check would open it.
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12 })
        mouseClick(part(dialog, "skipButton"))
        tryVerify(() => !dialog.visible)
        tryVerify(() => AppState.pendingUpdateProvider.value === undefined)
        compare(SettingsFixture.preference("lk.dismissed_update"), "1.5.0+12")
    }

    function test_skip_with_nothing_pending_just_closes() {
        const dialog = show({ hasUpdate: true, latestVersion: "1.5.0", latestBuildNumber: 12 })
        mouseClick(part(dialog, "skipButton"))
        tryVerify(() => !dialog.visible)
        compare(SettingsFixture.preference("lk.dismissed_update"), undefined)
    }
}
