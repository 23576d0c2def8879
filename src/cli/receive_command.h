#pragma once
// `duzi receive [--dir FOLDER] [--accept-all | --decline-all] [--port PORT] [--name NAME]`:
// runs the receive server and announces this device until Ctrl-C, answering offers by the
// run's policy or by asking on the terminal.
#include "cli/command_line.h"
#include <qcorotask.h>

namespace lk::cli {

QCoro::Task<int> runReceive(QStringList arguments, Context context);

} // namespace lk::cli
