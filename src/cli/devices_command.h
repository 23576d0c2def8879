#pragma once
// `duzi devices [--timeout SECONDS] [--json]`: browses the local network for a while and
// lists the peers found, one line each or as one JSON array.
#include "cli/command_line.h"
#include "core/protocol.h"
#include <QJsonObject>
#include <qcorotask.h>

namespace lk::cli {

QCoro::Task<int> runDevices(QStringList arguments, Context context);

// Every field of a peer record: id, displayName, kind, platform (null when not announced),
// address, port, protocolVersion, baseUrl.
QJsonObject deviceJson(const LkDevice &device);

} // namespace lk::cli
