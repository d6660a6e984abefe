#pragma once
// The work behind the start-up steps' names in this program. Steps whose
// subsystem this build does not have log that once and do nothing.

#include <functional>

#include "app/startup.h"

namespace app {

struct StartupHooks {
  // The start-up body's last step: shows the bootstrap view.
  std::function<void()> runApp;
  // Finishes a PIN wipe that an earlier run left marked.
  std::function<QCoro::Task<>()> finishPendingPinWipe;
  // The main window's saved bounds, before the first frame; the URL scheme.
  std::function<QCoro::Task<>()> initDesktopWindowState;
  std::function<QCoro::Task<>()> registerWindowsUrlScheme;
};

StartupDispatcher appStartupDispatcher(StartupHooks hooks);

}  // namespace app
