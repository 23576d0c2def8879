import QtQuick
import QtQuick.Controls
import Larkspire

// One incoming transfer: what (one file by name, else count and size), from whom and in
// which state, and at the end its progress or its status icon.
ListRow {
    id: row

    property var session
    readonly property var l: AppState.localization.l
    readonly property int status: session ? session.status : -1
    readonly property bool inProgress: status === TransferStatus.InProgress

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
    subtitle: session ? l.transferSubtitle(nameMetrics.elidedText, l.statusLabel(status)) : ""
    Accessible.name: session ? title + ", " + l.transferSubtitle(session.peerName, l.statusLabel(status)) : ""

    TextMetrics {
        id: restMetrics
        font: row.subtitleLabel.font
        text: row.session ? row.l.transferSubtitle("", row.l.statusLabel(row.status)) : ""
    }
    TextMetrics {
        id: nameMetrics
        font: row.subtitleLabel.font
        text: row.session ? row.session.peerName : ""
        elide: Text.ElideRight
        elideWidth: Math.max(0, row.subtitleLabel.width - restMetrics.advanceWidth - 1)
    }

    leading: MaterialIcon {
        text: Icons.download
        color: Ui.surfaceVariantForeground
    }
    trailing: [
        CircularProgress {
            objectName: "transferProgress"
            visible: row.inProgress
            width: 40
            height: 40
            strokeWidth: 3
            indeterminate: !row.session || row.session.totalBytes <= 0
            value: row.session && row.session.totalBytes > 0
                   ? row.session.transferredBytes / row.session.totalBytes : 0
        },
        MaterialIcon {
            objectName: "transferStatusIcon"
            visible: !row.inProgress
            text: row._glyph(row.status)
            color: row._colorFor(row.status)
            width: 40
            height: 40
        }
    ]
}
