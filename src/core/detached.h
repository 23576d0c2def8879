#pragma once
// Operations started where nobody can await them (QML, signal handlers): their failure
// ends here, logged, instead of escaping into the event loop.
#include "core/errors.h"
#include <QLoggingCategory>
#include <qcorotask.h>

namespace lk {

inline QCoro::Task<void> runDetached(const QLoggingCategory &category, QCoro::Task<void> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(category) << what << "failed:" << errorText(e);
    } catch (...) {
        qCWarning(category) << what << "failed";
    }
}

} // namespace lk
