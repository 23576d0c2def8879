import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// One update check's outcome in detail. With a newer release: what is installed and what
// is out, the release notes, and skip / later / download. Without: that this is the latest.
// Modal; Enter downloads (or, without an update, is OK), Esc presses Later (or OK) and a
// tap outside closes it like Later. It keeps the status it was opened with.
// `finished` comes exactly once, when it has closed; texts for a snack bar leave through
// `messageRequested`, since the dialog is gone by the time they show.
M3Dialog {
    id: dialog

    property var status
    signal messageRequested(string text)

    readonly property var l: AppState.localization.l
    readonly property bool hasUpdate: !!status && status.hasUpdate

    function skip() {
        // Records and clears whatever the banner holds; with nothing pending it does nothing.
        AppState.pendingUpdateProvider.notifier.dismissCurrent()
        close()
    }
    function download() {
        if (!status || !status.hasDownloadUrl)
            return
        const result = UrlOpener.open(status.downloadUrl)
        if (result === UrlOpener.Invalid)
            return // an address that is no URL, or an opener that broke: stay open
        if (result === UrlOpener.Refused && visible)
            messageRequested(l.couldNotOpen(UrlOpener.normalized(status.downloadUrl)))
        close()
    }

    objectName: "updateDialog"
    closePolicy: Popup.CloseOnPressOutside
    defaultButton: hasUpdate ? downloadButton : okButton
    dismissButton: hasUpdate ? laterButton : okButton

    contentItem: Flickable {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        id: flick
        implicitHeight: Math.min(content.implicitHeight,
                                 dialog.parent ? dialog.parent.height * 0.8 - 120 : content.implicitHeight)
        contentWidth: width
        contentHeight: content.implicitHeight
        clip: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: content
            width: flick.width
            spacing: Ui.spacingLarge

            Label {
                id: titleLabel
                objectName: "updateTitle"
                text: !dialog.status ? ""
                    : dialog.hasUpdate ? dialog.l.updateDialogTitle(dialog.status.latestVersion)
                    : dialog.l.upToDateTitle
                color: Ui.surfaceForeground
                font.pixelSize: Ui.fontHeadline
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "updateBody"
                text: !dialog.status ? ""
                    : dialog.hasUpdate ? dialog.l.updateBody(dialog.status.current, dialog.status.latest)
                    : dialog.l.upToDateBody(dialog.status.current, dialog.status.latest)
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBody
                lineHeight: 1.15
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ColumnLayout {
                objectName: "releaseNotes"
                visible: dialog.hasUpdate && dialog.status.hasReleaseNotes
                spacing: Ui.spacingXSmall
                Layout.fillWidth: true
                Label {
                    objectName: "releaseNotesHeading"
                    text: dialog.l.updateWhatsNew
                    color: Ui.surfaceForeground
                    font.pixelSize: Ui.fontBody
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "releaseNotesText"
                    text: dialog.status ? dialog.status.releaseNotes : ""
                    textFormat: Text.PlainText
                    color: Ui.surfaceVariantForeground
                    font.pixelSize: Ui.fontBody
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "noDownloadNotice"
                visible: dialog.hasUpdate && !dialog.status.hasDownloadUrl
                text: dialog.l.updateNoDownload
                color: Ui.error
                font.pixelSize: Ui.fontBody
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    footer: DialogButtons {
        M3Button {
            objectName: "skipButton"
            visible: dialog.hasUpdate
            kind: M3Button.Text
            text: dialog.l.updateSkip
            onClicked: dialog.skip()
        }
        M3Button {
            id: laterButton
            objectName: "laterButton"
            visible: dialog.hasUpdate
            kind: M3Button.Text
            text: dialog.l.updateLater
            onClicked: dialog.close()
        }
        M3Button {
            id: downloadButton
            objectName: "downloadButton"
            visible: dialog.hasUpdate
            kind: M3Button.Filled
            glyph: Icons.download
            text: dialog.l.updateDownload
            enabled: !!dialog.status && dialog.status.hasDownloadUrl
            onClicked: dialog.download()
        }
        M3Button {
            id: okButton
            objectName: "okButton"
            visible: !dialog.hasUpdate
            kind: M3Button.Filled
            text: dialog.l.upToDateOk
            onClicked: dialog.close()
        }
    }
}
