#pragma once
// The real clock for tests that need real time: when it goes, the sleeps it
// still holds end, as FakeClock's do (see PendingSleeps).

#include "app_core_kit/clock.h"
#include "testing/pending_sleeps.h"

namespace testing_support {

class TestRealClock : public app::RealClock {
 public:
  ~TestRealClock() override { _sleeps.end(); }

 protected:
  void startSleep(std::chrono::milliseconds delay, std::coroutine_handle<> sleeper) override {
    _sleeps.start(*this, delay, sleeper);
  }

 private:
  PendingSleeps _sleeps;
};

}  // namespace testing_support
