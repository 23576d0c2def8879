import QtQuick
import QtQuick.Controls
import Larkspire

// A section header of the settings list: the title in upper case (scripts without case,
// such as Chinese, stay as written), small, spaced out, in the primary colour.
Label {
    id: header

    property string title: ""

    text: title.toUpperCase()
    color: Ui.primary
    font.pixelSize: Ui.fontLabelSmall
    font.weight: Font.Medium
    font.letterSpacing: 0.8
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 8
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
}
