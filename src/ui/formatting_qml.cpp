#include "ui/formatting_qml.h"
#include "core/formatting.h"

namespace lk {

QString FormattingQml::bytes(qint64 bytes) const { return formatBytes(bytes); }

} // namespace lk
