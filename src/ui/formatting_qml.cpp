#include "ui/formatting_qml.h"
#include "core/formatting.h"

namespace lk {

QString FormattingQml::bytes(qint64 bytes) const { return formatBytes(bytes); }
QString FormattingQml::duration(qint64 seconds) const { return formatDuration(seconds); }

QString FormattingQml::totalSize(const TransferSession &session) const { return formatBytes(session.totalBytes()); }

QString FormattingQml::peer(const QString &text) const { return isolatePeerText(text); }

} // namespace lk
