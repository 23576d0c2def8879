#include "core/cancel_token.h"

namespace lk {

void CancelToken::cancel()
{
    if (_cancelled)
        return;
    _cancelled = true;
    Q_EMIT cancelled();
}

} // namespace lk
