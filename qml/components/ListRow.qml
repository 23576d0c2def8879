import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// A list row: leading element, one-line title, optional one-line subtitle, trailing
// element. Interactive rows take focus, show hover and press, and click with Enter too.
ItemDelegate {
    id: row

    property string title: ""
    property string subtitle: ""
    property bool interactive: false
    property bool compact: false
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data
    property alias titleLabel: titleText
    property alias subtitleLabel: subtitleText

    implicitHeight: Math.max(compact ? 48 : Ui.compactRowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16 - (trailingSlot.children.length > 0 ? 4 : 0)
    topPadding: compact ? 6 : 8
    bottomPadding: compact ? 6 : 8
    hoverEnabled: interactive
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    Accessible.name: subtitle.length > 0 ? title + ", " + subtitle : title

    Keys.onReturnPressed: if (interactive) clicked()
    Keys.onEnterPressed: if (interactive) clicked()

    contentItem: RowLayout {
        spacing: row.compact ? 12 : 16
        Item {
            id: leadingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Label {
                id: titleText
                objectName: "rowTitle"
                text: row.title
                color: Ui.surfaceForeground
                font.pixelSize: row.compact ? 14 : 16
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                id: subtitleText
                objectName: "rowSubtitle"
                text: row.subtitle
                visible: text.length > 0
                color: Ui.surfaceVariantForeground
                font.pixelSize: row.compact ? 12 : 14
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            color: Ui.surfaceForeground
            opacity: !row.interactive ? 0 : row.down ? 0.12 : (row.hovered || row.visualFocus) ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            border.width: 2
            border.color: Ui.primary
            visible: row.interactive && row.visualFocus
        }
    }
}
