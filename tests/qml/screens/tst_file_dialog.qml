import QtQuick
import QtQuick.Controls
import QtTest
import Larkspire
import LarkspireTest

// "Add files" with nothing replaced: no desktop portal answers here (the test's session
// bus address leads nowhere), so the application's own dialog opens, and the files are
// chosen through it as a user would.
Item {
    id: root
    width: 480
    height: 760

    Component {
        id: pageComponent
        SendPage { anchors.fill: parent }
    }

    TestCase {
        id: testCase
        name: "FileDialog"
        anchors.fill: parent
        when: windowShown

        function init() {
            Ui.animationDuration = 0
            Fixture.reset()
            tryVerify(() => AppState.identityProvider.hasValue)
            // Creating and using the dialog must not cost a single warning.
            failOnWarning(/.?/)
        }

        function openPage() {
            const page = createTemporaryObject(pageComponent, root, { device: Fixture.device("Peer", "127.0.0.1", 1) })
            verify(page)
            return page
        }

        function openDialog(page) {
            mouseClick(findChild(page, "addFilesButton"))
            let dialog = null
            tryVerify(() => { dialog = findChild(page, "filePickerDialog"); return dialog !== null && dialog.opened },
                      5000, "the application's own dialog opens")
            return dialog
        }

        function folderOf(path) {
            return "file://" + path.substring(0, path.lastIndexOf("/"))
        }

        // The row for `name` in the dialog's list, scrolled into view, once the folder has
        // been read.
        function row(dialog, name) {
            const list = findChild(dialog, "pickerList")
            let found = null
            tryVerify(() => {
                for (let i = 0; i < list.count; ++i) {
                    list.positionViewAtIndex(i, ListView.Contain)
                    const item = list.itemAtIndex(i)
                    if (item && item.title === name) {
                        found = item
                        return true
                    }
                }
                return false
            }, 5000, "a row " + name)
            return found
        }

        function rows(page) {
            const list = findChild(page, "sendFileList")
            const titles = []
            for (let i = 0; i < list.count; ++i)
                titles.push(findChild(list.itemAtIndex(i), "rowTitle").text)
            return titles
        }

        function test_two_files_chosen_through_the_dialog_are_listed() {
            const a = Fixture.makeFile("pick-a.txt", 3)
            const b = Fixture.makeFile("pick-b.txt", 2048)
            Fixture.makeFile("pick-c.txt", 1)
            const page = openPage()
            const dialog = openDialog(page)
            compare(findChild(dialog, "filePickerTitle").text, "Choose files")
            verify(dialog.width >= 320, "room to read names: " + dialog.width)

            // Into the files' folder the way a user gets there: up from it, then its row.
            dialog.goTo(folderOf(a))
            mouseClick(findChild(dialog, "pickerParentButton"))
            tryCompare(dialog, "folder", Qt.resolvedUrl(folderOf(folderOf(a).substring(7))))
            mouseClick(row(dialog, folderOf(a).substring(folderOf(a).lastIndexOf("/") + 1)))
            tryCompare(dialog, "folder", Qt.resolvedUrl(folderOf(a)))

            const add = findChild(dialog, "pickerAddButton")
            verify(!add.enabled)
            mouseClick(row(dialog, "pick-b.txt"))
            mouseClick(row(dialog, "pick-a.txt"))
            compare(row(dialog, "pick-b.txt").subtitle, "2.0 KB")
            compare(add.text, "Add (2)")
            // Ticked again is unticked.
            mouseClick(row(dialog, "pick-c.txt"))
            mouseClick(row(dialog, "pick-c.txt"))
            compare(add.text, "Add (2)")
            mouseClick(add)
            tryVerify(() => !dialog.visible)
            compare(rows(page), ["pick-b.txt", "pick-a.txt"])

            // The next time it opens where these came from, with nothing ticked.
            const again = openDialog(page)
            compare(again.folder, Qt.resolvedUrl(folderOf(a)))
            compare(findChild(again, "pickerAddButton").text, "Add")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !again.visible)
            compare(rows(page), ["pick-b.txt", "pick-a.txt"])
        }

        function test_a_dialog_that_cannot_load_is_an_error_line() {
            const page = openPage()
            page.ownDialogSource = Qt.resolvedUrl("data/BrokenDialog.qml")
            ignoreWarning(/The file dialog could not be created/)
            mouseClick(findChild(page, "addFilesButton"))
            const error = findChild(page, "sendError")
            tryVerify(() => error.visible, 5000)
            compare(error.text, "The file picker could not be opened. Drop files onto this page instead.")
            // The page goes on working: files still arrive by other ways.
            page.controller.addPaths([Fixture.makeFile("dropped.txt", 1)])
            compare(rows(page), ["dropped.txt"])
        }
    }
}
