import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// The main screen: who this device is and whether it is visible, the peers discovery has
// found, and the way to the send, transfers and settings pages.
Page {
    id: page

    // Asks the shell to show a short message (a finished send).
    signal messageRequested(string text)

    readonly property var l: AppState.localization.l
    readonly property var identity: AppState.identityProvider
    readonly property var devices: AppState.devicesProvider
    readonly property bool ready: AppState.readyProvider.value === true

    function openSendPage(device) {
        StackView.view.push(sendPageComponent, { device: device })
    }
    function openTransfers() {
        StackView.view.push(transfersPageComponent)
    }
    function openSettings() {
        StackView.view.push(settingsPageComponent)
    }

    Component {
        id: settingsPageComponent
        SettingsPage { onMessageRequested: text => page.messageRequested(text) }
    }

    objectName: "homePage"
    background: Rectangle { color: Ui.surface }

    header: AppBar {
        title: page.l.appTitle
        IconButton {
            objectName: "transfersButton"
            glyph: Icons.history
            tip: page.l.homeTransfersTooltip
            onClicked: page.openTransfers()
        }
        IconButton {
            objectName: "settingsButton"
            glyph: Icons.settings
            tip: page.l.homeSettingsTooltip
            onClicked: page.openSettings()
        }
    }

    Component {
        id: sendPageComponent
        SendPage {
            onMessageRequested: text => page.messageRequested(text)
        }
    }
    Component {
        id: transfersPageComponent
        TransfersPage {}
    }

    ProviderView {
        id: body
        objectName: "homeBody"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Ui.readableWidth)
        provider: page.identity
        errorView: identityErrorComponent
        dataView: bodyComponent
    }

    Component {
        id: identityErrorComponent
        CenteredText {
            objectName: "identityError"
            text: page.l.identityLoadFailed(page.identity.errorText)
        }
    }

    Component {
        id: bodyComponent
        ColumnLayout {
            spacing: 0

            // Takes no room while there is nothing to announce.
            UpdateBanner {
                objectName: "updateBannerSlot"
                Layout.fillWidth: true
                onMessageRequested: text => page.messageRequested(text)
            }

            SelfBanner {
                displayName: page.identity.value ? page.identity.value.displayName : ""
                ready: page.ready
                Layout.fillWidth: true
            }

            Divider { Layout.fillWidth: true }

            ProviderView {
                objectName: "deviceArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                provider: page.devices
                errorView: page.devices.errorType === "DiscoveryPermissionDenied" ? permissionComponent
                                                                                : discoveryErrorComponent
                dataView: page.devices.value && page.devices.value.length > 0 ? deviceListComponent
                                                                              : emptyComponent
            }
        }
    }

    Component {
        id: discoveryErrorComponent
        CenteredText {
            objectName: "discoveryError"
            text: page.l.discoveryError(page.devices.errorText)
        }
    }

    Component {
        id: emptyComponent
        InfoState {
            objectName: "emptyState"
            glyph: Icons.devices
            title: page.l.emptyStateTitle
            text: page.l.emptyStateHint
        }
    }

    Component {
        id: permissionComponent
        InfoState {
            objectName: "permissionDenied"
            glyph: Icons.lock
            title: page.l.permissionTitle
            text: page.l.permissionExplanation
            RowLayout {
                spacing: Ui.spacingMedium
                M3Button {
                    objectName: "openSettingsButton"
                    kind: M3Button.Outlined
                    text: page.l.permissionOpenSettings
                    onClicked: SystemSettings.openAppSettings()
                }
                M3Button {
                    objectName: "retryButton"
                    kind: M3Button.Filled
                    text: page.l.permissionRetry
                    onClicked: AppState.devicesProvider.invalidate()
                }
            }
        }
    }

    Component {
        id: deviceListComponent
        KeyboardList {
            id: list
            objectName: "deviceList"
            model: page.devices.value
            // Tab stops at each row rather than at the list.
            activeFocusOnTab: false
            delegate: ListEntry {
                required property var modelData
                dividerInset: 72
                ListRow {
                    objectName: "deviceRow"
                    width: parent.width
                    focus: true
                    interactive: true
                    focusRing: visualFocus || (activeFocus && list.keyboardUsed)
                    title: Format.peer(modelData.displayName)
                    subtitle: page.l.deviceSubtitle(modelData.address,
                                                    modelData.hasPlatform ? modelData.platform : modelData.kindName)
                    leading: Avatar { glyph: Icons.forDeviceKind(modelData.kindName) }
                    trailing: MaterialIcon { objectName: "sendIcon"; text: Icons.send; color: Ui.primary }
                    onClicked: page.openSendPage(modelData)
                }
            }
        }
    }
}
