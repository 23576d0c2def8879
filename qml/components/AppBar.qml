import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// A page's top bar: optional back action, a one-line title, and action buttons (the
// bar's children) on the right.
ToolBar {
    id: bar

    property string title: ""
    property bool showBack: false
    property string backName: ""
    default property alias actions: actionRow.data

    signal back()

    implicitHeight: Ui.appBarHeight
    leftPadding: showBack ? 4 : 16
    rightPadding: 4
    topPadding: 0
    bottomPadding: 0

    background: Rectangle { color: Ui.surface }

    contentItem: RowLayout {
        spacing: Ui.spacingXSmall
        IconButton {
            objectName: "backButton"
            visible: bar.showBack
            glyph: Icons.arrowBack
            tip: bar.backName
            iconColor: Ui.surfaceForeground
            onClicked: bar.back()
        }
        Label {
            objectName: "appBarTitle"
            text: bar.title
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontTitleLarge
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack ? 4 : 0
            Accessible.role: Accessible.Heading
        }
        Row {
            id: actionRow
            spacing: 0
        }
    }
}
