/*
 * Gives Linux callers a shortcut task that completes without doing anything.
 */
#include "services/desktop/send_to.h"

namespace app::desktop {

QCoro::Task<> WindowsSendTo::ensureShortcut() { co_return; }

}  // namespace app::desktop
