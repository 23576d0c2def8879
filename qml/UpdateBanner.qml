import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// The strip at the top of the home page that announces the pending update found by the
// automatic check. A tap opens the update dialog; the close button forgets the update for
// this run. With nothing pending it is hidden and takes no room at all.
ItemDelegate {
    id: banner

    // Texts for the window's snack bar (the dialog's "could not open").
    signal messageRequested(string text)

    readonly property var l: AppState.localization.l
    readonly property var pending: AppState.pendingUpdateProvider.value
    readonly property bool showing: pending !== undefined && pending !== null
    // The dialog on screen, if any.
    property QtObject dialog: null

    function openDialog() {
        if (!showing || dialog)
            return
        const opened = dialogComponent.createObject(banner, { status: pending })
        opened.messageRequested.connect(text => banner.messageRequested(text))
        opened.finished.connect(() => {
            banner.dialog = null
            opened.destroy()
        })
        dialog = opened
        opened.open()
    }

    objectName: "updateBanner"
    visible: showing
    // Zero, not just invisible, so a plain parent that sizes to its children keeps no gap.
    implicitHeight: showing ? Math.max(64, implicitContentHeight + topPadding + bottomPadding) : 0
    height: implicitHeight
    leftPadding: 16
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: titleLabel.text + ", " + subtitleLabel.text

    // Emitting the signal is the way to press it from code on this Qt (no click() yet).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Enter belongs to the focused button, not to a dialog's default one.
    Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    onClicked: openDialog()

    Component {
        id: dialogComponent
        UpdateDialog {}
    }

    contentItem: RowLayout {
        spacing: Ui.spacingLarge
        MaterialIcon {
            text: Icons.update
            color: Ui.primaryContainerForeground
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Label {
                id: titleLabel
                objectName: "updateBannerTitle"
                text: banner.showing ? banner.l.updateBannerTitle(banner.pending.latestVersion) : ""
                color: Ui.primaryContainerForeground
                font.pixelSize: Ui.fontBody
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                id: subtitleLabel
                objectName: "updateBannerSubtitle"
                text: banner.l.updateBannerSubtitle
                color: Ui.primaryContainerForeground
                opacity: 0.8
                font.pixelSize: Ui.fontBodySmall
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        IconButton {
            objectName: "updateBannerDismiss"
            glyph: Icons.close
            tip: banner.l.updateBannerDismiss
            iconColor: Ui.primaryContainerForeground
            Layout.alignment: Qt.AlignVCenter
            onClicked: AppState.pendingUpdateProvider.notifier.clear()
        }
    }

    background: Rectangle {
        color: Ui.primaryContainer
        Rectangle {
            anchors.fill: parent
            color: Ui.primaryContainerForeground
            opacity: banner.down ? 0.12 : (banner.hovered || banner.visualFocus) ? 0.08 : 0
        }
    }
}
