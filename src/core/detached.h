#pragma once
// Operations started where nobody can await them (QML, signal handlers): their failure
// ends here, logged, instead of escaping into the event loop.
#include <QLoggingCategory>
#include <qcorotask.h>

namespace lk {

QCoro::Task<void> runDetached(const QLoggingCategory &category, QCoro::Task<void> task, const char *what);

} // namespace lk
