import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// A list row: leading element, one-line title, optional one-line subtitle, trailing
// element. Interactive rows take focus, show hover and press, and click with Enter too.
// A selectable subtitle (an identifier people copy) wraps instead of being cut and can be
// selected and copied with the mouse or the keyboard.
// Texts keep to the leading edge of the layout even when they start with right-to-left
// letters (a Hebrew or Arabic file name), so every row's text starts in the same place.
ItemDelegate {
    id: row

    property string title: ""
    property string subtitle: ""
    // An optional third line in the subtitle's style (live figures, a time).
    property string detail: ""
    property bool interactive: false
    property bool compact: false
    property bool subtitleSelectable: false
    // Whether to draw the focus ring: by default while an interactive row has focus from
    // the keyboard.
    property bool focusRing: interactive && visualFocus
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data
    property alias titleLabel: titleText
    property alias subtitleLabel: subtitleText
    property alias subtitleEdit: subtitleSelectableText

    implicitHeight: Math.max(compact ? 48 : Ui.compactRowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16 - (trailingSlot.children.length > 0 ? 4 : 0)
    topPadding: compact ? 6 : 8
    bottomPadding: compact ? 6 : 8
    hoverEnabled: interactive
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    Accessible.name: subtitle.length > 0 ? title + ", " + subtitle : title

    Keys.onReturnPressed: if (interactive) clicked()
    Keys.onEnterPressed: if (interactive) clicked()
    // Enter belongs to the focused button, not to a dialog's default one.
    Keys.onShortcutOverride: event => event.accepted = interactive && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    contentItem: RowLayout {
        spacing: row.compact ? Ui.spacingMedium : Ui.spacingLarge
        Item {
            id: leadingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Label {
                id: titleText
                objectName: "rowTitle"
                text: row.title
                color: Ui.surfaceForeground
                font.pixelSize: row.compact ? Ui.fontBody : Ui.fontBodyLarge
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                id: subtitleText
                objectName: "rowSubtitle"
                text: row.subtitle
                visible: text.length > 0 && !row.subtitleSelectable
                color: Ui.surfaceVariantForeground
                font.pixelSize: row.compact ? Ui.fontBodySmall : Ui.fontBody
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                objectName: "rowDetail"
                text: row.detail
                visible: text.length > 0
                color: Ui.surfaceVariantForeground
                font.pixelSize: Ui.fontBodySmall
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            TextEdit {
                id: subtitleSelectableText
                objectName: "rowSubtitleSelectable"
                text: row.subtitle
                visible: text.length > 0 && row.subtitleSelectable
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: visible
                color: Ui.surfaceVariantForeground
                selectionColor: Ui.primary
                selectedTextColor: Ui.primaryForeground
                font.pixelSize: row.compact ? Ui.fontBodySmall : Ui.fontBody
                horizontalAlignment: TextEdit.AlignLeft
                wrapMode: TextEdit.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.EditableText
                Accessible.name: row.title
                Accessible.readOnly: true
                // Where the keyboard is, as for the row's own ring.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -2
                    color: "transparent"
                    border.width: 1
                    border.color: Ui.primary
                    visible: parent.activeFocus
                }
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            color: Ui.surfaceForeground
            opacity: !row.interactive ? 0 : row.down ? 0.12 : (row.hovered || row.visualFocus) ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            border.width: 2
            border.color: Ui.primary
            visible: row.focusRing
        }
    }
}
