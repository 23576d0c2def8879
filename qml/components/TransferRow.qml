import QtQuick
import QtQuick.Controls
import Larkspire

// One transfer, either way: what (one file by name, else count and size), from or to whom
// and in which state (live figures while running, the time it ended once finished), and
// at the end its progress or its status icon. A received record whose files are still
// there opens them (the file, or the folder for several) and shows them in their folder.
ListRow {
    id: row

    property var session
    readonly property var l: AppState.localization.l
    readonly property int status: session ? session.status : -1
    readonly property bool inProgress: status === TransferStatus.InProgress
    readonly property bool outgoing: session ? session.direction === TransferDirection.Outgoing : false

    // Read again whenever the page asks (it is shown again, or laid out anew).
    property int recheck: 0
    readonly property bool received: session !== undefined && session !== null && !outgoing
                                     && status === TransferStatus.Completed
    readonly property string openTarget: received && recheck >= 0 ? FileOpener.openTarget(session) : ""
    readonly property bool missing: received && Object.keys(session.savedPaths).length > 0 && openTarget.length === 0
    readonly property var now: AppState.now()

    // The third line: live figures while running; once finished, the end time and
    // whether the saved files have gone.
    function _detail() {
        if (!session)
            return ""
        if (inProgress) {
            if (session.totalBytes <= 0)
                return ""
            let text = l.progressBytes(Format.bytes(session.transferredBytes), Format.totalSize(session),
                                       Math.floor(session.transferredBytes * 100 / session.totalBytes))
            if (session.bytesPerSecond > 0) {
                const left = Math.ceil((session.totalBytes - session.transferredBytes) / session.bytesPerSecond)
                text += " · " + l.progressRate(Format.bytes(session.bytesPerSecond) + "/s", Format.duration(left))
            }
            return text
        }
        const parts = []
        if (session.endedAt && !isNaN(session.endedAt.getTime()))
            parts.push(l.recordTime(session.endedAt, now))
        if (missing)
            parts.push(l.transferMissing)
        return parts.join(" · ")
    }

    function _subtitle(peerName, label) {
        return outgoing ? l.transferSubtitleTo(peerName, label) : l.transferSubtitle(peerName, label)
    }

    function _glyph(status) {
        switch (status) {
        case TransferStatus.Completed: return Icons.checkCircle
        case TransferStatus.Failed: return Icons.error
        case TransferStatus.Cancelled: return Icons.cancel
        case TransferStatus.Rejected: return Icons.block
        default: return Icons.hourglassEmpty
        }
    }
    function _colorFor(status) {
        switch (status) {
        case TransferStatus.Completed: return Ui.success
        case TransferStatus.Failed:
        case TransferStatus.Rejected: return Ui.error
        default: return Ui.surfaceVariantForeground
        }
    }

    objectName: "transferRow"
    title: !session ? ""
         : session.fileCount === 1 ? Format.peer(session.files[0].name)
         : l.transferSummaryMulti(session.fileCount, Format.totalSize(session))
    // The peer's name gives way, never the state after it: the name gets what is left of
    // the line once the words around it are measured.
    subtitle: session ? _subtitle(nameMetrics.elidedText, l.statusLabel(status)) : ""
    detail: _detail()
    Accessible.name: session ? title + ", " + _subtitle(session.peerName, l.statusLabel(status))
                               + (detail.length > 0 ? ", " + detail : "") : ""
    Accessible.description: openTarget.length > 0 ? l.transferOpen : ""
    interactive: openTarget.length > 0
    onClicked: if (openTarget.length > 0) FileOpener.open(openTarget)

    TextMetrics {
        id: restMetrics
        font: row.subtitleLabel.font
        text: row.session ? row._subtitle("", row.l.statusLabel(row.status)) : ""
    }
    TextMetrics {
        id: nameMetrics
        font: row.subtitleLabel.font
        text: row.session ? row.session.peerName : ""
        elide: Text.ElideRight
        elideWidth: Math.max(0, row.subtitleLabel.width - restMetrics.advanceWidth - 1)
    }

    leading: MaterialIcon {
        objectName: "transferDirectionIcon"
        text: row.outgoing ? Icons.upload : Icons.download
        color: Ui.surfaceVariantForeground
    }
    trailing: Row {
        spacing: Ui.spacingXSmall
        IconButton {
            objectName: "showInFolderButton"
            visible: row.openTarget.length > 0
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.folderOpen
            tip: row.l.transferShowInFolder
            onClicked: FileOpener.showInFolder(FileOpener.firstSaved(row.session))
        }
        Item {
            width: 40
            height: 40
            CircularProgress {
                objectName: "transferProgress"
                visible: row.inProgress
                width: 40
                height: 40
                strokeWidth: 3
                indeterminate: !row.session || row.session.totalBytes <= 0
                value: row.session && row.session.totalBytes > 0
                       ? row.session.transferredBytes / row.session.totalBytes : 0
            }
            MaterialIcon {
                objectName: "transferStatusIcon"
                visible: !row.inProgress
                text: row._glyph(row.status)
                color: row._colorFor(row.status)
                width: 40
                height: 40
            }
        }
    }
}
