// The screen wake lock of Windows: the UI thread's execution state keeps the
// display on while the lock is held.
#include <stdexcept>

#include "screen_awake.h"
#include "services/calls/call_wakelock.h"

namespace app {

namespace {

class ExecutionStateWakeLock : public ScreenWakeLock {
 public:
  QCoro::Task<> enable() override {
    if (!win32::setScreenAwake(true)) throw std::runtime_error("SetThreadExecutionState refused the display state");
    co_return;
  }
  QCoro::Task<> disable() override {
    if (!win32::setScreenAwake(false)) throw std::runtime_error("SetThreadExecutionState refused the continuous state");
    co_return;
  }
};

}  // namespace

std::unique_ptr<ScreenWakeLock> makePlatformScreenWakeLock() { return std::make_unique<ExecutionStateWakeLock>(); }

}  // namespace app
