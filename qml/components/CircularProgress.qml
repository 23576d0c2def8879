import QtQuick
import QtQuick.Shapes
import Larkspire

// A circular progress indicator: an arc over a faint track showing `value` (0..1), or a
// turning arc that grows and shrinks while `indeterminate`.
Item {
    id: root

    property real value: 0
    property bool indeterminate: false
    property real strokeWidth: 3
    property color color: Ui.primary
    property color trackColor: Ui.surfaceContainerHighest

    // 0..1 of the circle that the arc covers, and where it starts (degrees, 0 = top).
    readonly property real _sweep: indeterminate ? _spinSweep : Math.max(0, Math.min(1, value))
    property real _spinSweep: 0.25
    property real _spinStart: 0

    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.ProgressBar
    Accessible.name: indeterminate ? "" : Math.round(_sweep * 100) + "%"

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: root.trackColor
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: -90 + root._spinStart
                sweepAngle: 360 * root._sweep
            }
        }
    }

    // The indeterminate arc turns and breathes between a short and a long sweep.
    ParallelAnimation {
        running: root.indeterminate && root.visible
        loops: Animation.Infinite
        NumberAnimation {
            target: root; property: "_spinStart"
            from: 0; to: 360; duration: 1400
        }
        SequentialAnimation {
            NumberAnimation { target: root; property: "_spinSweep"; from: 0.08; to: 0.75; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { target: root; property: "_spinSweep"; from: 0.75; to: 0.08; duration: 700; easing.type: Easing.InOutQuad }
        }
    }
}
