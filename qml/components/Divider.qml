import QtQuick
import Larkspire

// A thin horizontal rule; `inset` leaves room on the left (rows whose divider starts
// under their text).
Item {
    property int inset: 0
    implicitHeight: 1
    Rectangle {
        x: parent.inset
        width: parent.width - parent.inset
        height: 1
        color: Ui.outlineVariant
    }
}
