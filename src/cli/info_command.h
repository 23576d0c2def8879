#pragma once
// `duzi info HOST:PORT`: asks a peer for its device-info document and prints it.
#include "cli/command_line.h"
#include <qcorotask.h>

namespace lk::cli {

QCoro::Task<int> runInfo(QStringList arguments, Context context);

} // namespace lk::cli
