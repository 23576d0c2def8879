import QtQuick
import Larkspire

// A thin determinate progress bar: `value` from 0 to 1.
Rectangle {
    id: bar

    property real value: 0

    implicitHeight: 4
    radius: height / 2
    color: Ui.surfaceContainerHighest
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, bar.value))
        height: parent.height
        radius: parent.radius
        color: Ui.primary
    }
}
