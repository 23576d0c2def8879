import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// Renaming this device, the interface language, what the network knows of it, the
// version, and update checks by hand or automatically. Its controller loads the address,
// the version and the time of the last check when the page opens and drops anything that
// arrives after it has closed.
Page {
    id: page

    // Texts for the window's snack bar (failed checks).
    signal messageRequested(string text)

    readonly property var l: AppState.localization.l
    readonly property var identity: AppState.identityProvider
    readonly property var server: AppState.serverProvider
    readonly property var chosenLocale: AppState.localeProvider.value
    readonly property bool autoCheckEnabled: AppState.autoUpdateEnabledProvider.value === true
    readonly property alias controller: controller
    // The dialog on screen, if any (rename, language or update).
    property QtObject dialog: null

    function _open(component, properties, onFinished) {
        const opened = component.createObject(page, properties)
        opened.finished.connect(result => {
            page.dialog = null
            opened.destroy()
            if (controller.open)
                onFinished(result)
        })
        dialog = opened
        opened.open()
        return opened
    }

    function _editName(current) {
        _open(nameDialogComponent, { currentName: current }, result => {
            if (result !== undefined && result !== null && result.length > 0 && page.identity.hasValue)
                controller.rename(result)
        })
    }

    function _pickLanguage() {
        // The choice as it is now; the dialog does not follow later changes.
        const current = AppState.localeProvider.value
        _open(languageDialogComponent, { currentLocale: current === undefined ? null : current }, choice => {
            if (choice)
                AppState.localeProvider.notifier.choose(choice.locale === null ? "" : choice.locale)
        })
    }

    function _showUpdateDialog(status) {
        const opened = _open(updateDialogComponent, { status: status }, () => {})
        opened.messageRequested.connect(text => page.messageRequested(text))
        // The check row keeps its indicator until the dialog has gone.
        opened.finished.connect(() => controller.updateDialogClosed())
    }

    function _portText() {
        if (!server || !server.hasValue || !server.value || server.value.port === undefined)
            return l.settingsValueMissing
        return String(server.value.port)
    }

    objectName: "settingsPage"
    background: Rectangle { color: Ui.surface }

    // Leaving starts with the transition; from then on nothing may show.
    StackView.onDeactivating: controller.close()
    StackView.onRemoved: controller.close()
    Component.onDestruction: controller.close()

    SettingsController {
        id: controller
        state: AppState
        onMessageRequested: text => page.messageRequested(text)
        onUpdateDialogRequested: status => page._showUpdateDialog(status)
    }

    Component {
        id: nameDialogComponent
        SettingsNameDialog {}
    }
    Component {
        id: languageDialogComponent
        SettingsLanguageDialog {}
    }
    Component {
        id: updateDialogComponent
        UpdateDialog {}
    }

    header: AppBar {
        title: page.l.settingsTitle
        showBack: true
        backName: page.l.navigateBack
        onBack: page.StackView.view.pop()
    }

    ProviderView {
        id: body
        objectName: "settingsBody"
        anchors.fill: parent
        provider: page.identity
        errorView: errorComponent
        dataView: listComponent
    }

    Component {
        id: errorComponent
        CenteredText {
            objectName: "identityError"
            text: page.identity.errorText
        }
    }

    Component {
        id: listComponent
        ScrollView {
            id: scroll
            objectName: "settingsList"
            // The scroll bar is drawn over the view's edge: keep the rows (and the switch at
            // the end of one) out from under it while it is needed.
            readonly property real _barReserve: ScrollBar.vertical.size < 1 ? ScrollBar.vertical.width : 0
            rightPadding: mirrored ? 0 : _barReserve
            leftPadding: mirrored ? _barReserve : 0
            contentWidth: availableWidth
            clip: true

            // Whatever takes the focus on the page (Tab through the rows, the device id)
            // is scrolled into view.
            Connections {
                target: scroll.Window.window
                function onActiveFocusItemChanged() {
                    const item = target ? target.activeFocusItem : null
                    // The page may be on its way out, its parts already gone.
                    if (!item || !scroll || !content || !content.contains(content.mapFromItem(item, 0, 0)))
                        return
                    const flick = scroll.contentItem
                    const top = item.mapToItem(content, 0, 0).y
                    if (top < flick.contentY)
                        flick.contentY = top
                    else if (top + item.height > flick.contentY + flick.height)
                        flick.contentY = Math.min(top + item.height - flick.height,
                                                  Math.max(0, flick.contentHeight - flick.height))
                }
            }

            ColumnLayout {
                id: content
                x: (scroll.availableWidth - width) / 2
                width: Math.min(scroll.availableWidth, Ui.readableWidth)
                spacing: 0

                SettingsSection {
                    objectName: "identitySection"
                    title: page.l.sectionIdentity
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "displayNameRow"
                    interactive: true
                    title: page.l.settingsDisplayName
                    subtitle: page.identity.value ? page.identity.value.displayName : ""
                    leading: MaterialIcon { text: Icons.badge }
                    trailing: MaterialIcon { text: Icons.edit; size: 20 }
                    Layout.fillWidth: true
                    onClicked: page._editName(subtitle)
                }
                ListRow {
                    objectName: "deviceIdRow"
                    title: page.l.settingsDeviceId
                    subtitle: page.identity.value ? page.identity.value.id : ""
                    // People read it out or paste it elsewhere: whole, and copyable.
                    subtitleSelectable: true
                    leading: MaterialIcon { text: Icons.fingerprint }
                    Layout.fillWidth: true
                }
                Divider { Layout.fillWidth: true }

                SettingsSection {
                    objectName: "preferencesSection"
                    title: page.l.sectionPreferences
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "languageRow"
                    interactive: true
                    title: page.l.settingsLanguage
                    subtitle: controller.localeLabel(page.l, page.chosenLocale)
                    leading: MaterialIcon { text: Icons.language }
                    trailing: MaterialIcon { text: Icons.chevronRight }
                    Layout.fillWidth: true
                    onClicked: page._pickLanguage()
                }

                // Save folder: where received files go, picked with the folder mode of the
                // file picker (the application's own dialog when the desktop has none); a
                // chosen folder that cannot take files is said under the row.
                ColumnLayout {
                    id: saveFolderBlock
                    objectName: "saveFolderBlock"
                    spacing: 0
                    Layout.fillWidth: true

                    property url ownDialogSource: Qt.resolvedUrl("FilePickerDialog.qml")
                    property var _ownDialog: null

                    function pick() {
                        controller.refreshSaveFolder()
                        folderChooser.open(saveFolderRow)
                    }
                    function _openOwnDialog() {
                        if (!_ownDialog) {
                            const component = Qt.createComponent(ownDialogSource)
                            if (component.status === Component.Ready)
                                _ownDialog = component.createObject(page, { selectFolder: true })
                            if (!_ownDialog) {
                                console.warn("The folder dialog could not be created:", component.errorString())
                                page.messageRequested(page.l.pickerUnavailable)
                                return
                            }
                            _ownDialog.accepted.connect(() => controller.chooseSaveFolder(_ownDialog.selectedFiles[0]))
                        }
                        _ownDialog.folder = folderChooser.folder
                        _ownDialog.open()
                    }
                    function _problemText(problem) {
                        switch (problem) {
                        case 1: return page.l.settingsSaveFolderMissing
                        case 2: return page.l.settingsSaveFolderNotAFolder
                        case 3: return page.l.settingsSaveFolderNotWritable
                        default: return ""
                        }
                    }

                    FilePicker {
                        id: folderChooser
                        selectFolder: true
                        onPicked: files => {
                            if (files.length > 0)
                                controller.chooseSaveFolder(files[0])
                        }
                        onDialogNeeded: saveFolderBlock._openOwnDialog()
                    }
                    // The folder may have gone or come back while the window was elsewhere.
                    Connections {
                        target: saveFolderBlock.Window.window
                        ignoreUnknownSignals: true
                        function onActiveChanged() { controller.refreshSaveFolder() }
                    }

                    ListRow {
                        id: saveFolderRow
                        objectName: "saveFolderRow"
                        interactive: true
                        title: page.l.settingsSaveFolderTitle
                        subtitle: controller.saveFolder
                        subtitleLabel.elide: Text.ElideMiddle
                        leading: MaterialIcon { text: Icons.folderOpen }
                        trailing: Row {
                            spacing: Ui.spacingSmall
                            IconButton {
                                objectName: "saveFolderResetButton"
                                visible: controller.saveFolderChosen
                                glyph: Icons.close
                                tip: page.l.settingsSaveFolderReset
                                anchors.verticalCenter: parent.verticalCenter
                                onClicked: controller.chooseSaveFolder("")
                            }
                            MaterialIcon {
                                text: Icons.chevronRight
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Layout.fillWidth: true
                        onClicked: saveFolderBlock.pick()
                    }
                    Label {
                        objectName: "saveFolderProblem"
                        visible: text.length > 0
                        text: saveFolderBlock._problemText(controller.saveFolderProblem)
                        color: Ui.error
                        font.pixelSize: Ui.fontBody
                        wrapMode: Text.Wrap
                        // Under the row's texts, past its icon.
                        Layout.fillWidth: true
                        Layout.leftMargin: 16 + 24 + Ui.spacingLarge
                        Layout.rightMargin: 16
                        Layout.bottomMargin: Ui.spacingSmall
                    }
                }
                Divider { Layout.fillWidth: true }

                SettingsSection {
                    objectName: "networkSection"
                    title: page.l.sectionNetwork
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "lanAddressRow"
                    title: page.l.settingsLanAddress
                    subtitle: controller.hasLanAddress ? controller.lanAddress : page.l.settingsDetecting
                    leading: MaterialIcon { text: Icons.lan }
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "portRow"
                    title: page.l.settingsListeningPort
                    subtitle: page._portText()
                    leading: MaterialIcon { text: Icons.cable }
                    Layout.fillWidth: true
                }
                // Every address, the interfaces discovery uses, and whether others see us.
                SettingsNetworkBlock { Layout.fillWidth: true }
                Divider { Layout.fillWidth: true }

                SettingsSection {
                    objectName: "aboutSection"
                    title: page.l.sectionAbout
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "versionRow"
                    title: page.l.settingsVersion
                    subtitle: controller.hasVersion ? controller.version : page.l.settingsValueMissing
                    leading: MaterialIcon { text: Icons.info }
                    Layout.fillWidth: true
                }
                ListRow {
                    id: checkRow
                    objectName: "checkRow"
                    interactive: true
                    enabled: !controller.checking
                    title: page.l.settingsCheckForUpdates
                    subtitle: controller.hasLastChecked
                              ? page.l.lastChecked(controller.formatRelative(page.l, controller.lastChecked))
                              : page.l.settingsNeverChecked
                    leading: [
                        MaterialIcon {
                            visible: !controller.checking
                            text: Icons.update
                        },
                        CircularProgress {
                            objectName: "checkProgress"
                            visible: controller.checking
                            width: 24
                            height: 24
                            strokeWidth: 2
                            indeterminate: true
                        }
                    ]
                    trailing: MaterialIcon { text: Icons.chevronRight }
                    Layout.fillWidth: true
                    onClicked: controller.checkForUpdates()
                }
                ListRow {
                    objectName: "autoCheckRow"
                    interactive: true
                    title: page.l.settingsAutoCheckTitle
                    // Whole at any width: it says what the switch does.
                    titleLabel.wrapMode: Text.Wrap
                    titleLabel.maximumLineCount: 2
                    subtitle: page.l.settingsAutoCheckSubtitle
                    subtitleLabel.wrapMode: Text.Wrap
                    subtitleLabel.maximumLineCount: 3
                    leading: MaterialIcon { text: Icons.autorenew }
                    trailing: SettingsSwitch {
                        id: autoSwitch
                        objectName: "autoCheckSwitch"
                        checked: page.autoCheckEnabled
                        Accessible.name: page.l.settingsAutoCheckTitle
                        onToggled: {
                            controller.setAutoCheck(checked)
                            checked = Qt.binding(() => page.autoCheckEnabled)
                        }
                    }
                    Layout.fillWidth: true
                    onClicked: {
                        controller.setAutoCheck(!page.autoCheckEnabled)
                    }
                }

                // Desktop: running on behind the tray with the window closed, starting at login.
                Divider { Layout.fillWidth: true }
                SettingsSection {
                    objectName: "desktopSection"
                    title: page.l.sectionDesktop
                    Layout.fillWidth: true
                }
                ListRow {
                    objectName: "keepRunningRow"
                    interactive: true
                    // Without a tray the choice cannot apply; it can still be turned off.
                    enabled: BackgroundMode.trayAvailable || BackgroundMode.enabled
                    title: page.l.settingsKeepRunningTitle
                    // Whole at any width: it says what the switch does.
                    titleLabel.wrapMode: Text.Wrap
                    titleLabel.maximumLineCount: 2
                    subtitle: BackgroundMode.trayAvailable ? page.l.settingsKeepRunningSubtitle
                                                           : page.l.settingsKeepRunningNoTray
                    subtitleLabel.wrapMode: Text.Wrap
                    subtitleLabel.maximumLineCount: 3
                    leading: MaterialIcon { text: Icons.minimize }
                    trailing: SettingsSwitch {
                        objectName: "keepRunningSwitch"
                        checked: BackgroundMode.enabled
                        Accessible.name: page.l.settingsKeepRunningTitle
                        onToggled: {
                            BackgroundMode.setEnabled(checked)
                            checked = Qt.binding(() => BackgroundMode.enabled)
                        }
                    }
                    Layout.fillWidth: true
                    onClicked: BackgroundMode.setEnabled(!BackgroundMode.enabled)
                }
                ListRow {
                    objectName: "startAtLoginRow"
                    interactive: true
                    title: page.l.settingsStartAtLoginTitle
                    // Whole at any width: it says what the switch does.
                    titleLabel.wrapMode: Text.Wrap
                    titleLabel.maximumLineCount: 2
                    subtitle: BackgroundMode.startAtLoginFailed ? page.l.settingsStartAtLoginFailed
                                                                : page.l.settingsStartAtLoginSubtitle
                    subtitleLabel.wrapMode: Text.Wrap
                    subtitleLabel.maximumLineCount: 3
                    subtitleLabel.color: BackgroundMode.startAtLoginFailed ? Ui.error : Ui.surfaceVariantForeground
                    leading: MaterialIcon { text: Icons.powerSettingsNew }
                    trailing: SettingsSwitch {
                        objectName: "startAtLoginSwitch"
                        checked: BackgroundMode.startsAtLogin
                        Accessible.name: page.l.settingsStartAtLoginTitle
                        onToggled: {
                            BackgroundMode.setStartsAtLogin(checked)
                            checked = Qt.binding(() => BackgroundMode.startsAtLogin)
                        }
                    }
                    Layout.fillWidth: true
                    onClicked: BackgroundMode.setStartsAtLogin(!BackgroundMode.startsAtLogin)
                }
            }
        }
    }
}
