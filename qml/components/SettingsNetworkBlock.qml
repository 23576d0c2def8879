import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Larkspire

// The network rows of the settings page: every IPv4 address of this machine with its
// interface, the interfaces discovery uses ("All", or any set of them; applied at once
// and kept), and whether this device announces itself.
ColumnLayout {
    id: block

    readonly property var l: AppState.localization.l
    readonly property var network: AppState.networkSettings
    // Read when the page opens; the page is built anew each time it is shown.
    property var addresses: network.addresses()
    property var available: network.availableInterfaces()
    readonly property bool all: network.interfaces.length === 0

    function toggle(name, on) {
        const chosen = network.interfaces.filter(n => n !== name)
        if (on)
            chosen.push(name)
        network.setInterfaces(chosen)
    }

    spacing: 0

    ListRow {
        objectName: "addressesRow"
        title: block.l.networkAddresses
        subtitle: block.addresses.length === 0
                  ? block.l.networkNoAddress
                  : block.addresses.map(a => a.address + "  (" + a.interface + ")").join("\n")
        subtitleLabel.maximumLineCount: 16
        subtitleLabel.elide: Text.ElideNone
        subtitleLabel.wrapMode: Text.Wrap
        leading: MaterialIcon { text: Icons.lan }
        Layout.fillWidth: true
    }
    ListRow {
        objectName: "interfacesRow"
        title: block.l.networkInterfaces
        subtitle: block.network.interfacesFromEnvironment
                  ? "LARKSPIRE_INTERFACES"
                  : block.all ? block.l.networkInterfacesAll : block.network.interfaces.join(", ")
        leading: MaterialIcon { text: Icons.wifiTethering }
        Layout.fillWidth: true
    }
    ListRow {
        objectName: "interfaceAllRow"
        compact: true
        interactive: !block.network.interfacesFromEnvironment
        enabled: interactive
        leftPadding: 72
        title: block.l.networkInterfacesAll
        trailing: CheckBox {
            objectName: "interfaceAllCheck"
            checked: block.all
            enabled: !block.network.interfacesFromEnvironment
            focusPolicy: Qt.NoFocus
            Accessible.name: block.l.networkInterfacesAll
            onToggled: {
                block.network.setInterfaces([])
                checked = Qt.binding(() => block.all)
            }
        }
        Layout.fillWidth: true
        onClicked: block.network.setInterfaces([])
    }
    Repeater {
        model: block.available
        delegate: ListRow {
            id: choice
            required property string modelData
            readonly property bool chosen: block.network.interfaces.indexOf(modelData) >= 0
            objectName: "interfaceRow"
            compact: true
            interactive: !block.network.interfacesFromEnvironment
            enabled: interactive
            leftPadding: 72
            title: modelData
            trailing: CheckBox {
                objectName: "interfaceCheck"
                checked: choice.chosen
                enabled: !block.network.interfacesFromEnvironment
                focusPolicy: Qt.NoFocus
                Accessible.name: choice.modelData
                onToggled: {
                    block.toggle(choice.modelData, checked)
                    checked = Qt.binding(() => choice.chosen)
                }
            }
            Layout.fillWidth: true
            onClicked: block.toggle(modelData, !chosen)
        }
    }
    ListRow {
        objectName: "visibleRow"
        interactive: true
        title: block.l.networkVisible
        subtitle: block.l.networkVisibleSubtitle
        leading: MaterialIcon { text: Icons.wifiTethering }
        trailing: SettingsSwitch {
            objectName: "visibleSwitch"
            checked: block.network.visible
            focusPolicy: Qt.NoFocus
            Accessible.name: block.l.networkVisible
            onToggled: {
                block.network.setVisible(checked)
                checked = Qt.binding(() => block.network.visible)
            }
        }
        Layout.fillWidth: true
        onClicked: block.network.setVisible(!block.network.visible)
    }
}
