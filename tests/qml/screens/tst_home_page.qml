import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// The home page inside the shell: identity and device-area states, the self banner, the
// rows and where the buttons lead.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: shellComponent
        AppShell { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "HomePage"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
        }

        function openHome() {
            const shell = createTemporaryObject(shellComponent, root)
            verify(shell)
            return shell
        }

        function visibleChild(item, name) {
            let found = null
            tryVerify(() => { found = findChild(item, name); return found !== null && found.visible }, 5000, name)
            return found
        }

        function test_states_data() {
            return [
                { tag: "identity loading", setup: () => Fixture.setIdentity("loading"), shows: "loadingIndicator", banner: false },
                { tag: "identity failed", setup: () => Fixture.setIdentity("error", "disk full"), shows: "identityError",
                  text: "Identity load failed: disk full", banner: false },
                { tag: "discovery starting", setup: () => Fixture.setDevicesLoading(), shows: "loadingIndicator", banner: true },
                { tag: "no peers yet", setup: () => Fixture.setDevices([]), shows: "emptyState", banner: true },
                { tag: "permission refused", setup: () => Fixture.failDevices("permission"), shows: "permissionDenied", banner: true },
                { tag: "discovery failed", setup: () => Fixture.failDevices("other", "socket closed"), shows: "discoveryError",
                  text: "Discovery error: socket closed", banner: true },
            ]
        }
        function test_states(data) {
            data.setup()
            const home = openHome().stack.get(0)
            if (data.banner)
                visibleChild(home, "selfBanner") // the identity has loaded
            const shown = visibleChild(home, data.shows)
            if (data.text !== undefined)
                compare(findChild(shown, "centeredText").text, data.text)
            compare(findChild(home, "selfBanner") !== null, data.banner)
            verify(findChild(home, "transfersButton").enabled)
        }

        function test_self_banner_follows_ready_data() {
            return [
                { tag: "ready", ready: true, status: "Visible on this network", glyph: Icons.wifiTethering, color: Ui.readyContainer },
                { tag: "starting", ready: false, status: "Starting…", glyph: Icons.cloudOff, color: Ui.startingContainer },
            ]
        }
        function test_self_banner_follows_ready(data) {
            Fixture.setReady(data.ready)
            const banner = visibleChild(openHome().stack.get(0), "selfBanner")
            compare(findChild(banner, "selfName").text, "Test PC")
            compare(findChild(banner, "selfStatus").text, data.status)
            const avatar = findChild(banner, "selfAvatar")
            compare(avatar.glyph, data.glyph)
            compare(avatar.color, data.color)
        }

        function test_rows_show_kind_address_and_platform_and_open_the_send_page() {
            Fixture.setDevices([
                { name: "Phone", kind: "mobile", address: "10.0.0.2", platform: "android" },
                { name: "Box", kind: "unknown", address: "10.0.0.9" },
            ])
            const shell = openHome()
            const list = visibleChild(shell.stack.get(0), "deviceList")
            compare(list.count, 2)
            const phone = findChild(list.itemAtIndex(0), "deviceRow")
            const box = findChild(list.itemAtIndex(1), "deviceRow")
            compare(findChild(phone, "rowSubtitle").text, "10.0.0.2 · \u2068android\u2069")
            compare(findChild(box, "rowSubtitle").text, "10.0.0.9 · \u2068unknown\u2069")

            mouseClick(box)
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            compare(shell.stack.currentItem.objectName, "sendPage")
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Box\u2069")
            keyClick(Qt.Key_Left, Qt.AltModifier)
            tryVerify(() => shell.stack.depth === 1)
        }

        // A name and a platform a peer announced cannot turn the words around them, in the
        // list or on the send page.
        function test_announced_names_are_isolated_and_cleaned() {
            Fixture.setDevices([{ name: "Evil\u202Edetcejer", kind: "mobile", address: "10.0.0.2", platform: "\u202Ediordna" }])
            const shell = openHome()
            const list = visibleChild(shell.stack.get(0), "deviceList")
            const row = findChild(list.itemAtIndex(0), "deviceRow")
            compare(findChild(row, "rowTitle").text, "\u2068Evildetcejer\u2069")
            compare(findChild(row, "rowSubtitle").text, "10.0.0.2 · \u2068diordna\u2069")
            mouseClick(row)
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Evildetcejer\u2069")
        }

        function test_retry_after_a_refused_permission_starts_discovery_again() {
            Fixture.failDevices("permission", "", [{ name: "Phone", kind: "mobile", address: "10.0.0.2" }])
            const home = openHome().stack.get(0)
            const permission = visibleChild(home, "permissionDenied")
            mouseClick(findChild(permission, "openSettingsButton"))
            verify(findChild(home, "permissionDenied").visible) // nothing changes
            mouseClick(findChild(permission, "retryButton"))
            compare(visibleChild(home, "deviceList").count, 1)
        }

        function test_losing_the_last_peer_shows_the_empty_state() {
            Fixture.setDevices([{ name: "Phone", kind: "mobile", address: "10.0.0.2" }])
            const home = openHome().stack.get(0)
            visibleChild(home, "deviceList")
            Fixture.setDevices([])
            visibleChild(home, "emptyState")
        }

        function test_icon_buttons_are_named_and_lead_to_their_pages() {
            const shell = openHome()
            const home = shell.stack.get(0)
            const transfers = findChild(home, "transfersButton")
            const settings = findChild(home, "settingsButton")
            compare(transfers.Accessible.name, "Transfers")
            compare(settings.Accessible.name, "Settings")
            transfers.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            compare(shell.stack.currentItem.objectName, "transfersPage")
        }

        function test_tab_reaches_the_rows_and_enter_opens_one() {
            Fixture.setDevices([{ name: "Phone", kind: "mobile", address: "10.0.0.2" }])
            const shell = openHome()
            const home = shell.stack.get(0)
            const row = findChild(visibleChild(home, "deviceList").itemAtIndex(0), "deviceRow")
            const transfers = findChild(home, "transfersButton")
            const settings = findChild(home, "settingsButton")
            transfers.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(settings.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(row.activeFocus)
            keyClick(Qt.Key_Return)
            tryVerify(() => shell.stack.depth === 2 && !shell.stack.busy)
            compare(findChild(shell.stack.currentItem, "appBarTitle").text, "Send to \u2068Phone\u2069")
        }

        // A keyboard user stays on their row, focused, when peers come or go.
        function test_the_keyboard_row_stays_when_peers_come_and_go() {
            const peers = names => names.map((n, i) => ({ id: "id-" + n, name: n, kind: "desktop", address: "10.0.1." + (i + 1) }))
            Fixture.publishDevices(peers(["B", "C", "D", "E"]))
            const shell = openHome()
            const list = visibleChild(shell.stack.get(0), "deviceList")
            findChild(list.itemAtIndex(0), "deviceRow").forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 2)
            verify(findChild(list.itemAtIndex(2), "deviceRow").activeFocus)
            Fixture.publishDevices(peers(["A", "B", "C", "D", "E"]))
            tryCompare(list, "count", 5)
            compare(list.currentItem.device.id, "id-D")
            verify(findChild(list.currentItem, "deviceRow").activeFocus)
            // Its own device gone: the row that takes its place.
            Fixture.publishDevices(peers(["A", "B", "C", "E"]))
            tryCompare(list, "count", 4)
            compare(list.currentItem.device.id, "id-E")
            verify(findChild(list.currentItem, "deviceRow").activeFocus)
            keyClick(Qt.Key_Up)
            compare(list.currentItem.device.id, "id-C")
        }

        // Among many peers, one coming or going does not take the list back to the top, and
        // one going near the end leaves the view within the list.
        function test_list_keeps_its_place_when_peers_come_and_go() {
            const peers = n => Array.from({ length: n }, (_, i) => ({ id: "p" + i, name: "Peer " + i, kind: "desktop",
                                                                     address: "10.0.1." + (i + 1) }))
            Fixture.publishDevices(peers(200))
            const shell = openHome()
            const list = visibleChild(shell.stack.get(0), "deviceList")
            compare(list.count, 200)
            list.positionViewAtIndex(100, ListView.Beginning)
            const place = list.contentY
            verify(place > 0)
            Fixture.publishDevices(peers(201))
            tryCompare(list, "count", 201)
            waitForRendering(list)
            compare(list.contentY, place)
            compare(list.indexAt(0, list.contentY + 1), 100)

            // Nor does one arriving before the row that is current but not shown.
            Fixture.publishDevices([{ id: "new", name: "New", kind: "desktop", address: "10.0.9.9" }].concat(peers(201)))
            tryCompare(list, "count", 202)
            waitForRendering(list)
            compare(list.contentY, place)

            list.positionViewAtEnd()
            Fixture.publishDevices(peers(150))
            tryCompare(list, "count", 150)
            tryVerify(() => Math.abs(list.contentY - (list.contentHeight - list.height + list.originY)) < 1)
            verify(list.itemAtIndex(149) !== null)
        }
    }
}
