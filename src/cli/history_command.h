#pragma once
// `duzi history [--json]`: the finished transfers of this command line, both ways, newest
// first, as kept beside its identity; one line each (with where received files were
// saved) or one JSON array.
#include "cli/command_line.h"
#include "core/transfer_session.h"
#include <QJsonObject>
#include <qcorotask.h>

namespace lk::cli {

QCoro::Task<int> runHistory(QStringList arguments, Context context);

// Every field of a record: id, direction ("sent"/"received"), peerId, peerName, status,
// endedAt (ISO 8601, UTC), transferredBytes, files [{name, size, savedPath (null when
// none), present (whether a saved file is still there; null when none)}].
QJsonObject historyJson(const TransferSession &record);

} // namespace lk::cli
