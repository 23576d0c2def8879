pragma Singleton
import QtQuick

// The shared look of every screen: the colour roles of the light or dark scheme generated
// from the seed colour, the fixed state colours, and the sizes the components agree on.
// The window sets `dark`; colours change over `animationDuration` when it switches.
QtObject {
    id: root

    property bool dark: false
    property int animationDuration: 200

    readonly property var scheme: dark ? _dark : _light
    readonly property var _light: ({ primary: "#445E91", onPrimary: "#FFFFFF", primaryContainer: "#D8E2FF", onPrimaryContainer: "#2B4678", secondaryContainer: "#DBE2F9", onSecondaryContainer: "#3F4759", error: "#BA1A1A", onError: "#FFFFFF", errorContainer: "#FFDAD6", onErrorContainer: "#93000A", surface: "#F9F9FF", onSurface: "#1A1B20", surfaceVariant: "#E1E2EC", onSurfaceVariant: "#44474F", surfaceContainerLowest: "#FFFFFF", surfaceContainerLow: "#F3F3FA", surfaceContainer: "#EEEDF4", surfaceContainerHigh: "#E8E7EF", surfaceContainerHighest: "#E2E2E9", inverseSurface: "#2F3036", inverseOnSurface: "#F0F0F7", outline: "#75777F", outlineVariant: "#C4C6D0", scrim: "#000000" })
    readonly property var _dark: ({ primary: "#ADC6FF", onPrimary: "#112F60", primaryContainer: "#2B4678", onPrimaryContainer: "#D8E2FF", secondaryContainer: "#3F4759", onSecondaryContainer: "#DBE2F9", error: "#FFB4AB", onError: "#690005", errorContainer: "#93000A", onErrorContainer: "#FFDAD6", surface: "#111318", onSurface: "#E2E2E9", surfaceVariant: "#44474F", onSurfaceVariant: "#C4C6D0", surfaceContainerLowest: "#0C0E13", surfaceContainerLow: "#1A1B20", surfaceContainer: "#1E1F25", surfaceContainerHigh: "#282A2F", surfaceContainerHighest: "#33353A", inverseSurface: "#E2E2E9", inverseOnSurface: "#2F3036", outline: "#8E9099", outlineVariant: "#44474F", scrim: "#000000" })

    property color primary: scheme.primary
    Behavior on primary { ColorAnimation { duration: root.animationDuration } }
    property color primaryForeground: scheme.onPrimary
    Behavior on primaryForeground { ColorAnimation { duration: root.animationDuration } }
    property color primaryContainer: scheme.primaryContainer
    Behavior on primaryContainer { ColorAnimation { duration: root.animationDuration } }
    property color primaryContainerForeground: scheme.onPrimaryContainer
    Behavior on primaryContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color secondaryContainer: scheme.secondaryContainer
    Behavior on secondaryContainer { ColorAnimation { duration: root.animationDuration } }
    property color secondaryContainerForeground: scheme.onSecondaryContainer
    Behavior on secondaryContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color error: scheme.error
    Behavior on error { ColorAnimation { duration: root.animationDuration } }
    property color errorForeground: scheme.onError
    Behavior on errorForeground { ColorAnimation { duration: root.animationDuration } }
    property color errorContainer: scheme.errorContainer
    Behavior on errorContainer { ColorAnimation { duration: root.animationDuration } }
    property color errorContainerForeground: scheme.onErrorContainer
    Behavior on errorContainerForeground { ColorAnimation { duration: root.animationDuration } }
    property color surface: scheme.surface
    Behavior on surface { ColorAnimation { duration: root.animationDuration } }
    property color surfaceForeground: scheme.onSurface
    Behavior on surfaceForeground { ColorAnimation { duration: root.animationDuration } }
    property color surfaceVariant: scheme.surfaceVariant
    Behavior on surfaceVariant { ColorAnimation { duration: root.animationDuration } }
    property color surfaceVariantForeground: scheme.onSurfaceVariant
    Behavior on surfaceVariantForeground { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerLowest: scheme.surfaceContainerLowest
    Behavior on surfaceContainerLowest { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerLow: scheme.surfaceContainerLow
    Behavior on surfaceContainerLow { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainer: scheme.surfaceContainer
    Behavior on surfaceContainer { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerHigh: scheme.surfaceContainerHigh
    Behavior on surfaceContainerHigh { ColorAnimation { duration: root.animationDuration } }
    property color surfaceContainerHighest: scheme.surfaceContainerHighest
    Behavior on surfaceContainerHighest { ColorAnimation { duration: root.animationDuration } }
    property color inverseSurface: scheme.inverseSurface
    Behavior on inverseSurface { ColorAnimation { duration: root.animationDuration } }
    property color inverseSurfaceForeground: scheme.inverseOnSurface
    Behavior on inverseSurfaceForeground { ColorAnimation { duration: root.animationDuration } }
    property color outline: scheme.outline
    Behavior on outline { ColorAnimation { duration: root.animationDuration } }
    property color outlineVariant: scheme.outlineVariant
    Behavior on outlineVariant { ColorAnimation { duration: root.animationDuration } }
    property color scrim: scheme.scrim
    Behavior on scrim { ColorAnimation { duration: root.animationDuration } }

    // Fixed state colours: the Material palette's standard green and orange, light
    // backgrounds with dark glyphs (or the reverse on the dark scheme).
    readonly property color success: "#4CAF50"
    readonly property color readyContainer: dark ? "#1B5E20" : "#C8E6C9"
    readonly property color readyForeground: dark ? "#C8E6C9" : "#2E7D32"
    readonly property color startingContainer: dark ? "#E65100" : "#FFE0B2"
    readonly property color startingForeground: dark ? "#FFE0B2" : "#EF6C00"

    // Sizes
    readonly property int appBarHeight: 64
    readonly property int buttonHeight: 40
    readonly property int rowHeight: 72
    readonly property int compactRowHeight: 56
    readonly property int pagePadding: 16

    // Transfer status indices, in the records' order.
    readonly property int statusPending: 0
    readonly property int statusAwaitingApproval: 1
    readonly property int statusInProgress: 2
    readonly property int statusCompleted: 3
    readonly property int statusFailed: 4
    readonly property int statusCancelled: 5
    readonly property int statusRejected: 6

    // Byte counts as text; replaced by the shared C++ formatter once it is available.
    function formatBytes(bytes) {
        if (bytes < 1024)
            return bytes + " B"
        const units = ["KB", "MB", "GB", "TB"]
        let value = bytes / 1024
        let unit = 0
        while (value >= 1024 && unit < 3) {
            value /= 1024
            ++unit
        }
        return value.toFixed(value >= 10 ? 0 : 1) + " " + units[unit]
    }
}
