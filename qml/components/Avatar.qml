import QtQuick
import Larkspire

// A filled circle with one icon in its middle.
Rectangle {
    property alias glyph: icon.text
    property alias iconColor: icon.color
    property int iconSize: 24

    implicitWidth: 40
    implicitHeight: 40
    width: implicitWidth
    height: implicitHeight
    radius: width / 2
    color: Ui.secondaryContainer

    MaterialIcon {
        id: icon
        anchors.centerIn: parent
        size: parent.iconSize
        color: Ui.secondaryContainerForeground
    }
}
