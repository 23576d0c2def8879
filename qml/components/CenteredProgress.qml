import QtQuick
import QtQuick.Controls

// A value still loading: a progress indicator in the middle of the area.
Item {
    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: parent.visible
    }
}
