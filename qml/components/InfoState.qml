import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// A centred explanation with a large muted icon, a title, a paragraph and optional
// actions (the element's children).
Item {
    id: state

    property string glyph: ""
    property string title: ""
    property string text: ""
    default property alias actions: actionSlot.data

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * 24, 420)
        spacing: Ui.spacingMedium

        MaterialIcon {
            text: state.glyph
            size: 64
            color: Ui.outline
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "infoTitle"
            text: state.title
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "infoText"
            text: state.text
            visible: text.length > 0
            color: Ui.surfaceVariantForeground
            font.pixelSize: Ui.fontBody
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Item {
            id: actionSlot
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
        }
    }
}
