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
    readonly property var remembered: AppState.rememberedDevices
    // Discovered peers, then remembered ones discovery does not hold.
    readonly property var entries: {
        page.remembered.entries // re-merged when the remembered ones change
        return page.remembered.merged(page.devices.value ? page.devices.value : [])
    }
    // Remembered devices are checked only while this page is the one shown.
    readonly property bool shown: StackView.status === StackView.Active
    property var addressDialog: null
    // How long discovery may find nobody before the page offers help.
    property int nobodyFoundDelay: 10000

    onShownChanged: page.remembered.setChecking(page.shown)
    Component.onDestruction: page.remembered.setChecking(false)

    function openSendPage(device) {
        StackView.view.push(sendPageComponent, { device: device })
    }
    function openTransfers() {
        StackView.view.push(transfersPageComponent)
    }
    function openSettings() {
        StackView.view.push(settingsPageComponent)
    }
    function openSendToAddress() {
        if (addressDialog)
            return addressDialog
        const opened = addressDialogComponent.createObject(page)
        opened.finished.connect(device => {
            page.addressDialog = null
            opened.destroy()
            if (device)
                page.openSendPage(device)
        })
        addressDialog = opened
        opened.open()
        return opened
    }

    Component {
        id: addressDialogComponent
        SendToAddressDialog {}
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
            objectName: "sendToAddressButton"
            glyph: Icons.lan
            tip: page.l.sendToAddress
            onClicked: page.openSendToAddress()
        }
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
                dataView: page.entries.length > 0 ? deviceListComponent : emptyComponent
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
            id: empty
            // Discovery has run this long without finding anyone: say so, and offer a way round.
            property bool nobodyFound: false
            // Interfaces on which no other host's multicast has been heard for as long.
            property var quiet: []
            objectName: nobodyFound ? "nobodyFound" : "emptyState"
            glyph: nobodyFound ? Icons.cloudOff : Icons.devices
            title: nobodyFound ? page.l.nobodyFoundTitle : page.l.emptyStateTitle
            text: !nobodyFound ? page.l.emptyStateHint
                               : [page.l.nobodyFoundCauses].concat(quiet.map(name => page.l.multicastBlocked(name)))
                                                           .join("\n\n")
            Timer {
                interval: page.nobodyFoundDelay
                running: true
                repeat: true
                onTriggered: {
                    empty.nobodyFound = true
                    empty.quiet = AppState.quietInterfaces(page.nobodyFoundDelay)
                }
            }
            M3Button {
                objectName: "nobodyFoundSendToAddress"
                visible: empty.nobodyFound
                kind: M3Button.Filled
                text: page.l.sendToAddress
                onClicked: page.openSendToAddress()
            }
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
            model: page.entries
            // A peer coming or going hands the list a new array, which would take it back
            // to the top: it stays where it was scrolled to instead.
            property real keptY: 0
            onContentYChanged: if (count > 0) keptY = contentY
            // With the keyboard in the list, the current row stays with its device too (and
            // so keeps the focus), or when its device has gone, the row now in its place;
            // without it, the current row is not shown and moving it would scroll the
            // view away. The new array first takes the current item away, then makes the
            // first row current: what follows the loss is not the user's choice.
            property string keptId: ""
            property int keptIndex: 0
            property bool replacing: false
            onCurrentItemChanged: {
                if (!currentItem) {
                    replacing = true
                } else if (!replacing) {
                    keptId = currentItem.device.id
                    keptIndex = currentIndex
                }
            }
            onModelChanged: {
                contentY = keptY
                Qt.callLater(returnToBounds)
                replacing = false
                const kept = page.entries.findIndex(e => e.device.id === keptId)
                if (count > 0 && activeFocus)
                    currentIndex = kept >= 0 ? kept : Math.min(keptIndex, count - 1)
            }
            // Tab stops at each row rather than at the list.
            activeFocusOnTab: false
            delegate: ListEntry {
                id: entry
                required property var modelData
                readonly property var device: modelData.device
                dividerInset: 72
                ListRow {
                    objectName: entry.modelData.remembered ? "rememberedRow" : "deviceRow"
                    width: parent.width
                    focus: true
                    interactive: true
                    focusRing: visualFocus || (activeFocus && list.keyboardUsed)
                    title: Format.peer(entry.device.displayName)
                    subtitle: !entry.modelData.remembered
                              ? page.l.deviceSubtitle(entry.device.address,
                                                      entry.device.hasPlatform ? entry.device.platform : entry.device.kindName)
                              : page.l.deviceSubtitle(entry.device.address + ":" + entry.device.port,
                                                      entry.modelData.reachable ? page.l.rememberedAdded
                                                                                : page.l.rememberedUnreachable)
                    subtitleLabel.color: entry.modelData.reachable ? Ui.surfaceVariantForeground : Ui.error
                    leading: Avatar { glyph: Icons.forDeviceKind(entry.device.kindName) }
                    trailing: Row {
                        spacing: 0
                        IconButton {
                            objectName: "forgetButton"
                            visible: entry.modelData.remembered
                            glyph: Icons.close
                            tip: page.l.rememberedForget
                            onClicked: page.remembered.forget(entry.device.id)
                        }
                        MaterialIcon {
                            objectName: "sendIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            text: Icons.send
                            color: Ui.primary
                        }
                    }
                    onClicked: page.openSendPage(entry.device)
                }
            }
        }
    }
}
