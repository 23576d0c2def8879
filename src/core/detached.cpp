#include "core/detached.h"
#include "core/errors.h"

namespace lk {

QCoro::Task<void> runDetached(const QLoggingCategory &category, QCoro::Task<void> task, const char *what)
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
