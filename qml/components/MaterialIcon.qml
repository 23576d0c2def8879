import QtQuick
import Larkspire

// One glyph of the Material icons font, sized in pixels.
Text {
    property int size: 24
    font.family: Icons.family
    font.pixelSize: size
    color: Ui.surfaceVariantForeground
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    Accessible.ignored: true
}
