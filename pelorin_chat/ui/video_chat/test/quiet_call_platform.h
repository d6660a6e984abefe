#pragma once
// A call session's platform that does nothing beyond the clock (the room
// operations and the audio release complete at once, no sounds, no router),
// and a wake lock that holds nothing: for presenter tests and benchmarks.

#include "services/calls/call_wakelock.h"
#include "ui/video_chat/call_session.h"

namespace testing_support {

class SilentWakeLock : public app::ScreenWakeLock {
 public:
  QCoro::Task<> enable() override { co_return; }
  QCoro::Task<> disable() override { co_return; }
};

inline QCoro::Task<> quietly() { co_return; }

inline app::CallSessionPlatform quietSessionPlatform(app::Clock* clock) {
  app::CallSessionPlatform p;
  p.clock = clock;
  p.exitRoom = [](qint64) { return quietly(); };
  p.declineInvite = [](qint64) { return quietly(); };
  p.cancelInvite = [](qint64) { return quietly(); };
  p.releaseCallAudio = [](QString) { return quietly(); };
  p.clearPendingForRoom = [](qint64) { return quietly(); };
  return p;
}

}  // namespace testing_support
