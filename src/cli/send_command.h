#pragma once
// `duzi send [--to NAME|ID|HOST:PORT] FILE...`: offers files to a peer and uploads them.
// Exit status 0 sent, 3 declined, 4 cancelled (Ctrl-C), 1 any other failure, 2 usage.
#include "cli/command_line.h"
#include <qcorotask.h>

namespace lk::cli {

QCoro::Task<int> runSend(QStringList arguments, Context context);

} // namespace lk::cli
