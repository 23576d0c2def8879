import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Larkspire
import LarkspireTest

// The settings page on a page stack, as the home page opens it, with the update banner
// above the stack as the home page shows it.
TestCase {
    id: testCase
    name: "SettingsPage"
    width: 480
    height: 900
    when: windowShown
    visible: true

    property var messages: []

    Component {
        id: hostComponent
        ColumnLayout {
            property alias stack: stack
            property alias banner: banner
            anchors.fill: parent
            spacing: 0
            UpdateBanner { id: banner; Layout.fillWidth: true }
            StackView {
                id: stack
                Layout.fillWidth: true
                Layout.fillHeight: true
                initialItem: Item {}
            }
        }
    }
    Component {
        id: pageComponent
        SettingsPage {
            onMessageRequested: text => testCase.messages.push(text)
        }
    }

    function init() {
        SettingsFixture.reset()
        messages = []
    }

    // Opens the page and waits for its list.
    function openPage() {
        const host = createTemporaryObject(hostComponent, testCase)
        host.stack.push(pageComponent, {}, StackView.Immediate)
        const page = host.stack.currentItem
        tryVerify(() => findChild(page, "settingsList") !== null, 5000)
        return { host: host, page: page }
    }
    // Opens the page in an area of the given size, as a window of that size would hold it.
    function openPageSized(width, height) {
        const area = createTemporaryQmlObject("import QtQuick; Item {}", testCase)
        area.width = width
        area.height = height
        const host = createTemporaryObject(hostComponent, area)
        host.stack.push(pageComponent, {}, StackView.Immediate)
        const page = host.stack.currentItem
        tryVerify(() => findChild(page, "settingsList") !== null, 5000)
        return page
    }
    // The named row, scrolled into view so a click reaches it.
    function row(page, name) {
        const item = findChild(page, name)
        verify(item, name)
        return inView(page, item)
    }
    function subtitle(page, name) { return row(page, name).subtitle }
    // Scrolls the page so `item` is in the middle of the view (or as near as the list allows)
    // and returns it: clicks reach only what is on screen.
    function inView(page, item) {
        const flick = findChild(page, "settingsList").contentItem
        const y = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(y - flick.height / 2, flick.contentHeight - flick.height))
        return item
    }
    function visiblePopups() {
        const found = []
        const overlay = testCase.Window.window.Overlay.overlay
        for (let i = 0; i < overlay.children.length; ++i)
            if (overlay.children[i].visible)
                found.push(overlay.children[i])
        return found
    }

    function test_entries_in_order() {
        const page = openPage().page
        const list = findChild(page, "settingsList")
        const names = ["identitySection", "displayNameRow", "deviceIdRow", "preferencesSection", "languageRow",
                       "networkSection", "lanAddressRow", "portRow", "aboutSection", "versionRow", "checkRow",
                       "autoCheckRow"]
        let lastY = -1
        for (const name of names) {
            const y = row(page, name).mapToItem(list, 0, 0).y
            verify(y > lastY, name + " comes after the entry before it")
            lastY = y
        }
        compare(subtitle(page, "displayNameRow"), "Test PC")
        verify(/^[0-9a-f-]{36}$/.test(subtitle(page, "deviceIdRow")))
        compare(subtitle(page, "languageRow"), "English")
        tryVerify(() => AppState.serverProvider.hasValue && AppState.serverProvider.value.port > 0)
        compare(subtitle(page, "portRow"), String(AppState.serverProvider.value.port))
        compare(subtitle(page, "versionRow"), "1.4.2+9")
        compare(subtitle(page, "checkRow"), "Never checked")
        compare(subtitle(page, "autoCheckRow"), "Run a quiet check in the background every few hours.")
        verify(findChild(page, "autoCheckSwitch").checked)
    }

    function test_section_headers_data() {
        return [
            { tag: "en", language: "en", headers: ["IDENTITY", "PREFERENCES", "NETWORK", "ABOUT"] },
            { tag: "zh", language: "zh", headers: ["身份信息", "偏好", "网络", "关于"] },
        ]
    }
    function test_section_headers(data) {
        SettingsFixture.setLanguage(data.language)
        const page = openPage().page
        const names = ["identitySection", "preferencesSection", "networkSection", "aboutSection"]
        for (let i = 0; i < names.length; ++i) {
            const header = row(page, names[i])
            compare(header.text, data.headers[i])
            fuzzyCompare(header.font.letterSpacing, 0.8, 0.01)
            compare(header.color, Ui.primary)
        }
    }

    function test_last_checked_relative_data() {
        const s = 1000, min = 60 * s, h = 60 * min
        return [
            { tag: "never", ago: undefined, language: "en", text: "Never checked" },
            { tag: "59 s", ago: 59 * s, language: "en", text: "Last checked just now" },
            { tag: "future", ago: -5 * min, language: "en", text: "Last checked just now" },
            { tag: "90 s", ago: 90 * s, language: "en", text: "Last checked 1 min ago" },
            { tag: "61 min", ago: 61 * min, language: "en", text: "Last checked 1 h ago" },
            { tag: "47 h", ago: 47 * h, language: "en", text: "Last checked 1 d ago" },
            { tag: "zh 90 s", ago: 90 * s, language: "zh", text: "上次检查：1 分钟前" },
            { tag: "zh never", ago: undefined, language: "zh", text: "尚未检查" },
        ]
    }
    function test_last_checked_relative(data) {
        SettingsFixture.setLanguage(data.language)
        if (data.ago !== undefined)
            SettingsFixture.setLastCheckedAgo(data.ago)
        const page = openPage().page
        compare(subtitle(page, "checkRow"), data.text)
    }

    function test_outside_facts_data() {
        return [
            { tag: "known", address: "192.168.1.20", delay: 0, port: 0, version: "2.0.1", build: "40",
              texts: { lanAddressRow: "192.168.1.20", portRow: "<listening port>", versionRow: "2.0.1+40" } },
            { tag: "address arrives later", address: "10.0.0.7", delay: 300, port: 0, version: "1.4.2", build: "9",
              before: "Detecting…", texts: { lanAddressRow: "10.0.0.7" } },
            { tag: "unknown", address: undefined, delay: 0, port: -1, version: undefined,
              texts: { lanAddressRow: "Detecting…", portRow: "—", versionRow: "—" } },
            { tag: "server failed", address: undefined, delay: 0, port: -2, version: "1.4.2", build: "9",
              texts: { portRow: "—" } },
        ]
    }
    function test_outside_facts(data) {
        SettingsFixture.setLanAddress(data.address, data.delay)
        SettingsFixture.setServerPort(data.port)
        SettingsFixture.setPackageInfo(data.version, data.build || "")
        const page = openPage().page
        if (data.before)
            compare(subtitle(page, "lanAddressRow"), data.before)
        const expected = name => data.texts[name] === "<listening port>"
                                 ? String(AppState.serverProvider.value.port) : data.texts[name]
        if (data.port >= 0)
            tryVerify(() => AppState.serverProvider.hasValue && AppState.serverProvider.value.port > 0)
        for (const name in data.texts)
            tryCompare(row(page, name), "subtitle", expected(name))
        wait(50)
        for (const name in data.texts)
            compare(subtitle(page, name), expected(name))
    }

    function test_address_after_leaving_is_dropped() {
        SettingsFixture.setLanAddress("192.168.1.20", 300)
        const opened = openPage()
        const controller = opened.page.controller
        let changes = 0
        controller.lanAddressChanged.connect(() => ++changes)
        opened.host.stack.pop(StackView.Immediate)
        wait(500)
        compare(changes, 0)
    }

    function test_identity_states() {
        SettingsFixture.setIdentity("loading")
        let page = openPage_noList()
        verify(findChild(page, "loadingIndicator"))
        verify(!findChild(page, "settingsList"))
        SettingsFixture.setIdentity("error", "preferences store is not writable")
        tryVerify(() => findChild(page, "identityError") !== null)
        compare(findChild(page, "identityError").text, "preferences store is not writable")
        verify(!findChild(page, "settingsList"))
    }
    function openPage_noList() {
        const host = createTemporaryObject(hostComponent, testCase)
        host.stack.push(pageComponent, {}, StackView.Immediate)
        return host.stack.currentItem
    }

    // Layout ----------------------------------------------------------------------------

    function test_the_switch_stays_clear_of_the_scroll_bar_data() {
        return [{ tag: "narrow", width: 360 }, { tag: "usual", width: 480 }]
    }
    function test_the_switch_stays_clear_of_the_scroll_bar(data) {
        const page = openPageSized(data.width, 400)
        const scroll = findChild(page, "settingsList")
        const bar = scroll.ScrollBar.vertical
        tryVerify(() => bar.size > 0 && bar.size < 1, 5000, "the list scrolls")
        const toggle = findChild(page, "autoCheckSwitch")
        const right = toggle.mapToItem(scroll, toggle.width, 0).x
        verify(right <= bar.x, "switch ends at " + right + ", the bar starts at " + bar.x)
    }

    function test_tab_scrolls_the_focused_row_into_view() {
        const page = openPageSized(480, 300)
        const scroll = findChild(page, "settingsList")
        const flick = scroll.contentItem
        const inView = item => {
            const top = item.mapToItem(flick, 0, 0).y
            return top >= -0.5 && top + item.height <= flick.height + 0.5
        }
        row(page, "displayNameRow").forceActiveFocus(Qt.TabFocusReason)
        const seen = []
        for (let i = 0; i < 10 && !row(page, "autoCheckRow").activeFocus; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = testCase.Window.activeFocusItem
            seen.push(focused.objectName)
            verify(inView(focused), focused.objectName + " is in view")
        }
        verify(row(page, "autoCheckRow").activeFocus, "Tab went through " + seen)
        verify(flick.contentY > 0)
        // And back up with Shift+Tab.
        for (let i = 0; i < 10 && !row(page, "displayNameRow").activeFocus; ++i) {
            keyClick(Qt.Key_Backtab)
            verify(inView(testCase.Window.activeFocusItem))
        }
        verify(row(page, "displayNameRow").activeFocus)
    }

    function test_device_id_is_whole_and_copyable_in_a_narrow_window() {
        const page = openPageSized(360, 700)
        const id = AppState.identityProvider.value.id
        const text = findChild(row(page, "deviceIdRow"), "rowSubtitleSelectable")
        verify(text, "a selectable text")
        verify(text.visible)
        compare(text.text, id)
        verify(text.contentWidth <= text.width + 0.5, "nothing runs past its edge")
        verify(text.mapToItem(page, text.width, 0).x <= 360)
        verify(text.height >= text.contentHeight - 0.5, "no line is cut off")

        // Selected and copied from the keyboard, it pastes whole elsewhere.
        text.forceActiveFocus()
        keySequence(StandardKey.SelectAll)
        compare(text.selectedText, id)
        keySequence(StandardKey.Copy)
        const target = createTemporaryQmlObject("import QtQuick; TextEdit {}", testCase)
        target.paste()
        compare(target.text, id)
        // Read-only: typing changes nothing.
        keyClick(Qt.Key_X)
        compare(text.text, id)
    }

    function test_a_wide_window_keeps_rows_to_a_readable_width() {
        // Tall enough that the rows need no scroll bar, which would take its width.
        const page = openPageSized(1280, 1400)
        for (const name of ["displayNameRow", "deviceIdRow", "autoCheckRow"]) {
            const item = row(page, name)
            compare(item.width, Ui.readableWidth, name)
            fuzzyCompare(item.mapToItem(page, 0, 0).x, (1280 - Ui.readableWidth) / 2, 1)
        }
    }

    // Rename ----------------------------------------------------------------------------

    function test_rename_data() {
        return [
            { tag: "trimmed", typed: "  Study PC  ", action: "save", stored: "Study PC" },
            { tag: "spaces only", typed: "    ", action: "save", stored: "Test PC" },
            { tag: "empty", typed: "", action: "save", stored: "Test PC" },
            { tag: "cancel", typed: "Other", action: "cancel", stored: "Test PC" },
            { tag: "tap outside", typed: "Other", action: "outside", stored: "Test PC" },
            { tag: "enter", typed: "Kitchen", action: "enter", stored: "Kitchen" },
            { tag: "keypad enter", typed: "Kitchen", action: "keypad enter", stored: "Kitchen" },
            { tag: "escape", typed: "Other", action: "escape", stored: "Test PC" },
            { tag: "enter on a focused cancel", typed: "Other", action: "enter on cancel", stored: "Test PC" },
        ]
    }
    function test_rename(data) {
        const page = openPage().page
        mouseClick(row(page, "displayNameRow"))
        tryVerify(() => page.dialog && page.dialog.opened)
        const dialog = page.dialog
        const field = findChild(dialog, "nameField")
        compare(field.text, "Test PC")
        verify(field.activeFocus)
        field.text = data.typed
        if (data.action === "save")
            mouseClick(findChild(dialog, "saveButton"))
        else if (data.action === "cancel")
            mouseClick(findChild(dialog, "cancelButton"))
        else if (data.action === "enter")
            keyClick(Qt.Key_Return)
        else if (data.action === "keypad enter")
            keyClick(Qt.Key_Enter, Qt.KeypadModifier)
        else if (data.action === "escape")
            keyClick(Qt.Key_Escape)
        else if (data.action === "enter on cancel") {
            findChild(dialog, "cancelButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
        }
        else
            mouseClick(testCase, 5, testCase.height - 5)
        tryVerify(() => page.dialog === null)
        tryCompare(AppState.identityProvider, "hasValue", true)
        tryCompare(row(page, "displayNameRow"), "subtitle", data.stored)
        compare(SettingsFixture.preference("lk.display_name"), data.stored)
    }

    // Running transfers depend on the server: a rename renames, it rebuilds nothing.
    function test_rename_keeps_identity_and_server() {
        const page = openPage().page
        tryCompare(AppState.serverProvider, "hasValue", true)
        const identityBefore = AppState.identityProvider.value
        const serverBefore = AppState.serverProvider.value
        page.controller.rename("Study PC")
        tryCompare(row(page, "displayNameRow"), "subtitle", "Study PC")
        verify(AppState.identityProvider.value === identityBefore)
        verify(AppState.serverProvider.value === serverBefore)
        compare(AppState.identityProvider.value.displayName, "Study PC")
    }

    // Language --------------------------------------------------------------------------

    function openLanguageDialog(page) {
        mouseClick(row(page, "languageRow"))
        tryVerify(() => page.dialog && page.dialog.opened)
        return page.dialog
    }
    function checked(dialog) {
        const marked = []
        for (const name of ["followSystemOption", "englishOption", "chineseOption"])
            if (findChild(findChild(dialog.contentItem, name), "checkMark").visible)
                marked.push(name)
        return marked
    }

    function test_language_row_label_data() {
        return [
            { tag: "follow system", chosen: "", label: "Follow system" },
            { tag: "english", chosen: "en", label: "English" },
            { tag: "chinese with script and region", chosen: "zh-Hant-TW", label: "简体中文" },
            { tag: "another language", chosen: "fr", label: "English" },
        ]
    }
    function test_language_row_label(data) {
        SettingsFixture.setLanguage(data.chosen)
        const page = openPage().page
        compare(subtitle(page, "languageRow"), data.label)
    }

    function test_language_choice_data() {
        return [
            { tag: "follow system", start: "en", marked: "englishOption", pick: "followSystemOption",
              stored: undefined, label: "Follow system", title: "Settings" },
            { tag: "chinese", start: "en", marked: "englishOption", pick: "chineseOption",
              stored: "zh", label: "简体中文", title: "设置" },
            { tag: "english from system", start: "", marked: "followSystemOption", pick: "englishOption",
              stored: "en", label: "English", title: "Settings" },
            { tag: "tap outside", start: "en", marked: "englishOption", pick: null,
              stored: "en", label: "English", title: "Settings" },
        ]
    }
    function test_language_choice(data) {
        SettingsFixture.setLanguage(data.start)
        const page = openPage().page
        const dialog = openLanguageDialog(page)
        compare(checked(dialog), [data.marked])
        if (data.pick)
            mouseClick(findChild(dialog.contentItem, data.pick))
        else
            mouseClick(testCase, 5, testCase.height - 5)
        tryVerify(() => page.dialog === null)
        compare(SettingsFixture.preference("lk.locale"), data.stored)
        tryCompare(row(page, "languageRow"), "subtitle", data.label)
        compare(findChild(page, "appBarTitle").text, data.title)
    }

    function test_language_from_the_keyboard_data() {
        return [
            { tag: "enter on chinese", pick: "chineseOption", key: Qt.Key_Return, stored: "zh" },
            { tag: "keypad enter on follow system", pick: "followSystemOption", key: Qt.Key_Enter,
              modifiers: Qt.KeypadModifier, stored: undefined },
            { tag: "escape keeps the choice", pick: "chineseOption", key: Qt.Key_Escape, stored: "en" },
        ]
    }
    function test_language_from_the_keyboard(data) {
        SettingsFixture.setLanguage("en")
        const page = openPage().page
        const dialog = openLanguageDialog(page)
        findChild(dialog.contentItem, data.pick).forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key, data.modifiers || Qt.NoModifier)
        tryVerify(() => page.dialog === null)
        compare(SettingsFixture.preference("lk.locale"), data.stored)
    }

    // Manual check ----------------------------------------------------------------------

    function test_check_shows_the_dialog_and_keeps_the_indicator_until_it_closes() {
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12, releaseNotes: "Faster." }, 600)
        const page = openPage().page
        const checkRow = row(page, "checkRow")
        mouseClick(checkRow)
        tryVerify(() => page.controller.checking)
        verify(findChild(page, "checkProgress").visible)
        compare(findChild(page, "checkProgress").width, 24)
        verify(!checkRow.enabled)
        // A second tap while the check runs does nothing.
        mouseClick(checkRow)
        page.controller.checkForUpdates()
        tryVerify(() => page.dialog && page.dialog.opened, 10000)
        compare(SettingsFixture.requestCount(), 1)
        compare(findChild(page.dialog, "updateTitle").text, "Update available · 1.5.0")
        compare(subtitle(page, "checkRow"), "Last checked just now")
        // Still checking while the dialog is open.
        verify(page.controller.checking)
        verify(findChild(page, "checkProgress").visible)
        mouseClick(findChild(page.dialog, "laterButton"))
        tryVerify(() => !page.controller.checking)
        verify(checkRow.enabled)
        compare(messages, [])
        // A manual check leaves the banner and the automatic check's gate alone.
        compare(AppState.pendingUpdateProvider.value, undefined)
        verify(SettingsFixture.preference("lk.last_auto_check") === undefined)
    }

    function test_check_up_to_date() {
        SettingsFixture.serveManifest({ latestVersion: "1.4.2", latestBuildNumber: 9 })
        const page = openPage().page
        mouseClick(row(page, "checkRow"))
        tryVerify(() => page.dialog && page.dialog.opened, 10000)
        compare(findChild(page.dialog, "updateTitle").text, "You're up to date")
        mouseClick(findChild(page.dialog, "okButton"))
        tryVerify(() => !page.controller.checking)
    }

    function test_check_failures_data() {
        return [
            { tag: "recognised failure", status: 404, body: "missing", prefix: "Network error: " },
            { tag: "empty manifest", status: 200, body: "", exact: "Empty manifest response" },
            { tag: "wrong member type", status: 200, body: "{\"latestVersion\": 5}", prefix: "Update check failed: " },
        ]
    }
    function test_check_failures(data) {
        SettingsFixture.setLastCheckedAgo(2 * 3600 * 1000)
        SettingsFixture.serveRaw(data.status, data.body)
        const page = openPage().page
        mouseClick(row(page, "checkRow"))
        tryVerify(() => messages.length === 1, 10000)
        if (data.exact)
            compare(messages[0], data.exact)
        else
            verify(messages[0].startsWith(data.prefix), messages[0])
        // An update check's own message is shown alone, without the generic prefix.
        if (data.prefix !== "Update check failed: ")
            verify(!messages[0].startsWith("Update check failed"), messages[0])
        tryVerify(() => !page.controller.checking)
        verify(page.dialog === null)
        compare(subtitle(page, "checkRow"), "Last checked 2 h ago")
    }

    function test_leaving_during_a_check_shows_nothing_data() {
        return [
            { tag: "success", status: 200, body: "{\"latestVersion\": \"1.5.0\", \"latestBuildNumber\": 12}" },
            { tag: "failure", status: 500, body: "" },
        ]
    }
    function test_leaving_during_a_check_shows_nothing(data) {
        SettingsFixture.serveRaw(data.status, data.body, 800)
        const opened = openPage()
        mouseClick(row(opened.page, "checkRow"))
        tryVerify(() => opened.page.controller.checking)
        opened.host.stack.pop()
        tryVerify(() => SettingsFixture.requestCount() === 1, 5000)
        // The answer comes 800 ms after the request; give it time to land.
        wait(1500)
        compare(messages, [])
        compare(visiblePopups(), [])
    }

    // Automatic-check switch ------------------------------------------------------------

    function test_switching_off_hides_the_banner_and_on_again_fetches_nothing_within_6_hours() {
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12 })
        const opened = openPage()
        AppState.pendingUpdateProvider.notifier.forceRefresh()
        tryVerify(() => opened.host.banner.visible, 10000)
        compare(SettingsFixture.requestCount(), 1)

        const autoSwitch = inView(opened.page, findChild(opened.page, "autoCheckSwitch"))
        mouseClick(autoSwitch)
        verify(!opened.host.banner.visible)
        verify(!autoSwitch.checked)
        compare(SettingsFixture.preference("lk.auto_update_enabled"), "false")

        SettingsFixture.advanceClock(5 * 3600 * 1000)
        mouseClick(row(opened.page, "autoCheckRow"))
        tryVerify(() => autoSwitch.checked)
        compare(SettingsFixture.preference("lk.auto_update_enabled"), "true")
        wait(500)
        compare(SettingsFixture.requestCount(), 1)
        verify(!opened.host.banner.visible)
    }

    function test_switching_on_after_6_hours_announces_again() {
        SettingsFixture.serveManifest({ latestVersion: "1.5.0", latestBuildNumber: 12 })
        SettingsFixture.setLastAutoCheckAgo(6 * 3600 * 1000 + 60 * 1000)
        const opened = openPage()
        const autoSwitch = inView(opened.page, findChild(opened.page, "autoCheckSwitch"))
        mouseClick(autoSwitch) // off
        verify(!autoSwitch.checked)
        mouseClick(autoSwitch) // on
        tryVerify(() => opened.host.banner.visible, 10000)
        verify(autoSwitch.checked)
        compare(SettingsFixture.requestCount(), 1)
    }

    // Background running: kept with the preferences, applies only where a tray exists, and
    // can still be turned off where none does. Start at login follows its entry.
    function test_background_and_login_switches() {
        SettingsFixture.setTray(true)
        const page = openPage().page
        const keep = inView(page, findChild(page, "keepRunningSwitch"))
        verify(!keep.checked)
        compare(subtitle(page, "keepRunningRow"), AppState.localization.l.settingsKeepRunningSubtitle)
        mouseClick(keep)
        verify(keep.checked)
        verify(BackgroundMode.keepsRunning)
        compare(SettingsFixture.preference("lk.keep_running_in_background"), "true")

        SettingsFixture.setTray(false)
        compare(subtitle(page, "keepRunningRow"), AppState.localization.l.settingsKeepRunningNoTray)
        verify(!BackgroundMode.keepsRunning)
        verify(row(page, "keepRunningRow").enabled, "still switchable off")
        mouseClick(inView(page, row(page, "keepRunningRow")))
        verify(!keep.checked)
        verify(!row(page, "keepRunningRow").enabled)

        const login = findChild(page, "startAtLoginSwitch")
        verify(!login.checked)
        mouseClick(inView(page, row(page, "startAtLoginRow")))
        verify(login.checked)
        verify(BackgroundMode.startsAtLogin)
        keyClick(Qt.Key_Space) // the row has the focus now
        verify(!BackgroundMode.startsAtLogin)
    }


    // The folder is chosen in the application's own dialog (no portal answers here), kept
    // in the preferences, said to be unusable when it is, and can go back to the default.
    function test_save_folder_choice_problems_and_default() {
        const page = openPage().page
        const l = AppState.localization.l
        const problem = row(page, "saveFolderProblem")
        const reset = row(page, "saveFolderResetButton")
        const defaultFolder = subtitle(page, "saveFolderRow")
        verify(defaultFolder.endsWith("/Larkspire Duzi"), defaultFolder)
        verify(!reset.visible)
        verify(!problem.visible)

        const chosen = SettingsFixture.scratchFolder("chosen", true)
        mouseClick(row(page, "saveFolderRow"))
        let dialog = null
        tryVerify(() => { dialog = findChild(page, "filePickerDialog"); return dialog !== null && dialog.opened },
                  5000, "the application's own dialog opens")
        compare(findChild(dialog, "filePickerTitle").text, l.pickerFolderTitle)
        dialog.goTo("file://" + chosen)
        const use = findChild(dialog, "pickerAddButton")
        compare(use.text, l.pickerUseFolder)
        verify(use.enabled)
        mouseClick(use)
        tryVerify(() => !dialog.visible)
        compare(SettingsFixture.preference("lk.save_folder"), chosen)
        compare(subtitle(page, "saveFolderRow"), chosen)
        verify(reset.visible)
        verify(!problem.visible)

        // Chosen folders that cannot take files are said so under the row.
        const gone = SettingsFixture.scratchFolder("gone", false)
        const cases = [{ path: "/dev/null", text: l.settingsSaveFolderNotAFolder },
                       { path: gone, text: l.settingsSaveFolderMissing }]
        for (const c of cases) {
            page.controller.chooseSaveFolder("file://" + c.path)
            compare(SettingsFixture.preference("lk.save_folder"), c.path)
            compare(subtitle(page, "saveFolderRow"), c.path)
            verify(problem.visible)
            compare(problem.text, c.text)
        }
        // Made again by hand: the next look finds it fine.
        SettingsFixture.scratchFolder("gone", true)
        page.controller.refreshSaveFolder()
        verify(!problem.visible)

        mouseClick(reset)
        compare(SettingsFixture.preference("lk.save_folder"), undefined)
        compare(subtitle(page, "saveFolderRow"), defaultFolder)
        verify(!reset.visible)
        verify(!problem.visible)
    }
}
