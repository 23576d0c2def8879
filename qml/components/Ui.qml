pragma Singleton
import QtQuick
import Larkspire

// The shared look of every screen: the colour roles of the light or dark scheme generated
// from the seed colour, the fixed state colours, and the type scale, spacing and sizes the
// components agree on.
// QML reads a property named on + capital as a signal handler, so Material 3's "on" roles
// are called ...Foreground here. The window sets `dark`; colours change over
// `animationDuration` when it switches.
QtObject {
    id: root

    property bool dark: false
    property int animationDuration: 200
    // How long the pointer rests on an icon button before its tooltip shows. Screenshot
    // tests lengthen it: their synthetic pointer lands on controls as windows open.
    property int toolTipDelay: 600

    onDarkChanged: ColorScheme.dark = dark
    Component.onCompleted: ColorScheme.dark = dark

    property color primary: ColorScheme.primary
    Behavior on primary { ColorAnimation { duration: root.animationDuration } }
    property color primaryForeground: ColorScheme.onPrimary
    Behavior on primaryForeground { ColorAnimation { duration: root.animationDuration } }
    property color primaryContainer: ColorScheme.primaryContainer
    Behavior on primaryContainer { ColorAnimation { duration: root.animationDuration } }
    property color primaryContainerForeground: ColorScheme.onPrimaryContainer
    Behavior on primaryContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color secondaryContainer: ColorScheme.secondaryContainer
    Behavior on secondaryContainer { ColorAnimation { duration: root.animationDuration } }
    property color secondaryContainerForeground: ColorScheme.onSecondaryContainer
    Behavior on secondaryContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color error: ColorScheme.error
    Behavior on error { ColorAnimation { duration: root.animationDuration } }
    property color errorForeground: ColorScheme.onError
    Behavior on errorForeground { ColorAnimation { duration: root.animationDuration } }
    property color errorContainer: ColorScheme.errorContainer
    Behavior on errorContainer { ColorAnimation { duration: root.animationDuration } }
    property color errorContainerForeground: ColorScheme.onErrorContainer
    Behavior on errorContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color surface: ColorScheme.surface
    Behavior on surface { ColorAnimation { duration: root.animationDuration } }
    property color surfaceForeground: ColorScheme.onSurface
    Behavior on surfaceForeground { ColorAnimation { duration: root.animationDuration } }
    property color surfaceVariant: ColorScheme.surfaceVariant
    Behavior on surfaceVariant { ColorAnimation { duration: root.animationDuration } }
    property color surfaceVariantForeground: ColorScheme.onSurfaceVariant
    Behavior on surfaceVariantForeground { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerLowest: ColorScheme.surfaceContainerLowest
    Behavior on surfaceContainerLowest { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerLow: ColorScheme.surfaceContainerLow
    Behavior on surfaceContainerLow { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainer: ColorScheme.surfaceContainer
    Behavior on surfaceContainer { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerHigh: ColorScheme.surfaceContainerHigh
    Behavior on surfaceContainerHigh { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerHighest: ColorScheme.surfaceContainerHighest
    Behavior on surfaceContainerHighest { ColorAnimation { duration: root.animationDuration } }
    property color inverseSurface: ColorScheme.inverseSurface
    Behavior on inverseSurface { ColorAnimation { duration: root.animationDuration } }
    property color inverseSurfaceForeground: ColorScheme.inverseOnSurface
    Behavior on inverseSurfaceForeground { ColorAnimation { duration: root.animationDuration } }
    property color outline: ColorScheme.outline
    Behavior on outline { ColorAnimation { duration: root.animationDuration } }
    property color outlineVariant: ColorScheme.outlineVariant
    Behavior on outlineVariant { ColorAnimation { duration: root.animationDuration } }
    property color scrim: ColorScheme.scrim
    Behavior on scrim { ColorAnimation { duration: root.animationDuration } }

    // Fixed state colours: the Material palette's standard green and orange, light
    // backgrounds with dark glyphs (or the reverse on the dark scheme).
    readonly property color success: "#4CAF50"
    readonly property color readyContainer: dark ? "#1B5E20" : "#C8E6C9"
    readonly property color readyForeground: dark ? "#C8E6C9" : "#2E7D32"
    readonly property color startingContainer: dark ? "#7A3E00" : "#FFE0B2"
    readonly property color startingForeground: dark ? "#FFDCBE" : "#EF6C00"

    // Disabled content and containers, and the scrim behind a modal dialog: fixed shares
    // of the foreground and the scrim colours, as Material 3 has them.
    readonly property color disabledContent: Qt.rgba(surfaceForeground.r, surfaceForeground.g, surfaceForeground.b, 0.38)
    readonly property color disabledContainer: Qt.rgba(surfaceForeground.r, surfaceForeground.g, surfaceForeground.b, 0.12)
    readonly property color modalScrim: Qt.rgba(scrim.r, scrim.g, scrim.b, 0.32)

    // Type scale, in pixels: dialog titles, page titles, state titles, list titles, body
    // text, secondary lines, section labels.
    readonly property int fontHeadline: 24
    readonly property int fontTitleLarge: 22
    readonly property int fontTitle: 18
    readonly property int fontBodyLarge: 16
    readonly property int fontBody: 14
    readonly property int fontBodySmall: 12
    readonly property int fontLabelSmall: 11

    // Spacing between and around elements.
    readonly property int spacingXSmall: 4
    readonly property int spacingSmall: 8
    readonly property int spacingMedium: 12
    readonly property int spacingLarge: 16
    readonly property int spacingXLarge: 24

    // Sizes
    readonly property int appBarHeight: 64
    readonly property int buttonHeight: 40
    readonly property int rowHeight: 72
    readonly property int compactRowHeight: 56
    readonly property int pagePadding: 16
    readonly property int dialogPadding: 24
    // The least room a dialog leaves on either side in a narrow window.
    readonly property int dialogMargin: 24
    readonly property int dialogRadius: 28
    // The widest a page's content grows; on wider windows it stays centred at this width,
    // so rows and their buttons stay within one glance.
    readonly property int readableWidth: 720
}
