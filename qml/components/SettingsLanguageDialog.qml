import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// The language choice: follow the system, English or Chinese, the current one checked.
// A tap on an option closes the dialog with a choice, an object { locale } whose locale is
// the language code or null for following the system; Esc or a tap outside closes it with
// null, so "no choice" and "follow the system" stay apart. `finished` comes exactly once.
M3Dialog {
    id: dialog

    // The choice when the dialog opened: a language code, or null/undefined when following
    // the system. Read once by the opener, not followed.
    property var currentLocale: null
    signal finished(var choice)

    readonly property var l: AppState.localization.l
    readonly property string _currentCode: currentLocale ? String(currentLocale).split(/[-_.@]/)[0].toLowerCase() : ""
    property var _choice: null
    property bool _finished: false

    function choose(code) {
        _choice = Object.freeze({ locale: code.length > 0 ? code : null })
        close()
    }

    objectName: "languageDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    contentWidth: Math.min(312, dialog.parent ? dialog.parent.width - 48 : 312)
    closePolicy: Popup.CloseOnPressOutside
    padding: 0
    topPadding: 24
    bottomPadding: 24

    onClosed: {
        if (_finished)
            return
        _finished = true
        finished(_choice)
    }

    // The Material 3 scrim over the window.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }

    background: Rectangle {
        radius: 28
        color: Ui.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        spacing: 0

        Label {
            id: titleLabel
            objectName: "languageTitle"
            text: dialog.l.settingsLanguage
            color: Ui.surfaceForeground
            font.pixelSize: 24
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 16
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Repeater {
            model: [
                { code: "", label: dialog.l.languageFollowSystem, name: "followSystemOption" },
                { code: "en", label: dialog.l.languageEnglish, name: "englishOption" },
                { code: "zh", label: dialog.l.languageChinese, name: "chineseOption" }
            ]
            SettingsLanguageOption {
                required property var modelData
                objectName: modelData.name
                label: modelData.label
                code: modelData.code
                current: modelData.code === dialog._currentCode
                Layout.fillWidth: true
                onClicked: dialog.choose(code)
            }
        }
    }
}
