#pragma once
// The shortcut to the program in Explorer's "Send to" menu, kept up to date
// after the first frame (Windows). On Linux files arrive on the command line
// and there is nothing to keep.

#include <qcorotask.h>

namespace app::desktop {

struct WindowsSendTo {
  static QCoro::Task<> ensureShortcut();
};

}  // namespace app::desktop
