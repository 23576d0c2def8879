import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// A dialog's row of buttons (its children), at the trailing end below the content.
Control {
    default property alias buttons: row.data

    padding: Ui.dialogPadding
    topPadding: 0
    contentItem: RowLayout {
        id: row
        spacing: Ui.spacingSmall
        Item { Layout.fillWidth: true }
    }
}
