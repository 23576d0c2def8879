pragma Singleton
import QtQuick

// The Material icons font and the code points of every glyph the screens use: the one
// table of them, so a glyph is named, never written as a code point elsewhere.
QtObject {
    readonly property FontLoader _loader: FontLoader {
        // Compiled into the executable.
        source: "qrc:/larkspire/fonts/MaterialIcons-Regular.ttf"
    }
    // The family name from the file once loaded; the installed family name meanwhile.
    readonly property string family: _loader.status === FontLoader.Ready ? _loader.font.family : "Material Icons"

    readonly property string add: "\ue145"
    readonly property string arrowBack: "\ue5c4"
    readonly property string arrowUpward: "\ue5d8"
    readonly property string autorenew: "\ue863"
    readonly property string badge: "\uea67"
    readonly property string block: "\ue14b"
    readonly property string cable: "\uefe6"
    readonly property string cancel: "\ue5c9"
    readonly property string clearAll: "\ue0b8"
    readonly property string check: "\ue5ca"
    readonly property string checkCircle: "\ue86c"
    readonly property string chevronRight: "\ue5cc"
    readonly property string close: "\ue5cd"
    readonly property string cloudOff: "\ue2c1"
    readonly property string computer: "\ue30a"
    readonly property string description: "\ue873"
    readonly property string devices: "\ue1b1"
    readonly property string deviceUnknown: "\ue339"
    readonly property string download: "\uf090"
    readonly property string edit: "\ue3c9"
    readonly property string error: "\ue000"
    readonly property string fingerprint: "\ue90d"
    readonly property string folder: "\ue2c7"
    readonly property string folderOpen: "\ue2c8"
    readonly property string history: "\ue889"
    readonly property string home: "\ue88a"
    readonly property string hourglassEmpty: "\ue88b"
    readonly property string info: "\ue88e"
    readonly property string insertDriveFile: "\ue24d"
    readonly property string lan: "\ueb2f"
    readonly property string language: "\ue894"
    readonly property string lock: "\ue897"
    readonly property string minimize: "\ue931"
    readonly property string powerSettingsNew: "\ue8ac"
    readonly property string send: "\ue163"
    readonly property string settings: "\ue8b8"
    readonly property string smartphone: "\ue32c"
    readonly property string update: "\ue923"
    readonly property string upload: "\uf09b"
    readonly property string uploadFile: "\ue9fc"
    readonly property string wifiTethering: "\ue1e2"

    function forDeviceKind(kindName) {
        if (kindName === "mobile")
            return smartphone
        if (kindName === "desktop")
            return computer
        return deviceUnknown
    }
}
