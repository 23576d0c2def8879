import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// This device's name and whether peers can see it: green and broadcasting when ready,
// orange and offline while starting.
Control {
    id: banner

    property string displayName: ""
    property bool ready: false
    readonly property var l: AppState.localization.l

    objectName: "selfBanner"
    padding: Ui.pagePadding
    Accessible.role: Accessible.StaticText
    Accessible.name: displayName + ", " + status.text

    contentItem: RowLayout {
        spacing: Ui.spacingLarge
        Avatar {
            objectName: "selfAvatar"
            implicitWidth: 48
            implicitHeight: 48
            iconSize: 26
            color: banner.ready ? Ui.readyContainer : Ui.startingContainer
            iconColor: banner.ready ? Ui.readyForeground : Ui.startingForeground
            glyph: banner.ready ? Icons.wifiTethering : Icons.cloudOff
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "selfName"
                text: banner.displayName
                color: Ui.surfaceForeground
                font.pixelSize: Ui.fontTitleLarge
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                id: status
                objectName: "selfStatus"
                text: banner.ready ? banner.l.selfBannerVisible : banner.l.selfBannerStarting
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBodySmall
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
