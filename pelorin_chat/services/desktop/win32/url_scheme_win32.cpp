#include <QDebug>

#include "desktop_integration/win32_desktop.h"
#include "services/desktop/url_scheme.h"

namespace app::desktop {

QCoro::Task<> registerWindowsUrlScheme() {
  try {
    // The outcome of the writes is not checked.
    ::desktop::writeCurrentUserTextEntries(::desktop::urlSchemeEntries(::desktop::currentExecutablePath()));
  } catch (const std::exception& e) {
    qWarning().noquote() << "[main] registerWindowsUrlScheme failed: " + QString::fromUtf8(e.what());
  }
  co_return;
}

}  // namespace app::desktop
