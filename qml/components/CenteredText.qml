import QtQuick
import QtQuick.Controls
import Larkspire

// One centred paragraph (a failure, an empty list).
Item {
    property alias text: label.text
    property alias color: label.color
    Label {
        id: label
        objectName: "centeredText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Ui.pagePadding)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Ui.surfaceVariantForeground
        font.pixelSize: Ui.fontBody
    }
}
