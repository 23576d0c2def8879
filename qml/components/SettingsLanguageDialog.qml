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

    readonly property var l: AppState.localization.l
    readonly property string _currentCode: currentLocale ? String(currentLocale).split(/[-_.@]/)[0].toLowerCase() : ""

    function choose(code) {
        outcome = Object.freeze({ locale: code.length > 0 ? code : null })
        close()
    }

    objectName: "languageDialog"
    maximumContentWidth: 312
    closePolicy: Popup.CloseOnPressOutside
    outcome: null
    // The options run from edge to edge.
    padding: 0
    topPadding: Ui.dialogPadding
    bottomPadding: Ui.dialogPadding

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: titleLabel.text
        spacing: 0

        Label {
            id: titleLabel
            objectName: "languageTitle"
            text: dialog.l.settingsLanguage
            color: Ui.surfaceForeground
            font.pixelSize: Ui.fontHeadline
            leftPadding: Ui.dialogPadding
            rightPadding: Ui.dialogPadding
            bottomPadding: Ui.spacingLarge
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
