#pragma once
// The process-wide call state a presenter test runs in: the bookkeeping, the
// kit and the presenter on the test's fake clock, a wake lock that holds
// nothing, sessions on the quiet platform and the test's root navigator; and
// its undoing at the test's end.

#include <QApplication>
#include <functional>

#include "app_ui_kit/motion.h"
#include "quiet_call_platform.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"

namespace testing_support {

// Delivers the posted events and the deferred deletions, a few rounds.
inline void pumpCallEvents() {
  for (int i = 0; i < 8; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Before the test's window: the presenter starts afresh (its reset forgets the
// listeners, so what listens to it is made afterwards).
inline void enterPresenterTest(FakeClock& clock, std::function<kit::Navigator*()> rootNavigator) {
  app::resetVideoRoomState();
  app::videoRoomEnvironment().clock = &clock;
  app::CallWakelock::setPlatform(std::make_unique<SilentWakeLock>());
  kit::setKitClock(&clock);
  app::CallPresenter::reset();
  app::CallPresenterEnvironment env;
  env.clock = &clock;
  env.rootNavigator = std::move(rootNavigator);
  env.producingFrames = [] { return true; };
  env.newSession = [&clock](std::shared_ptr<app::IVideoRoomController> controller, app::VideoRoomInitParams params,
                            std::shared_ptr<app::CallRingback> ringback) {
    return std::make_shared<app::CallSession>(std::move(controller), std::move(params), std::move(ringback),
                                              quietSessionPlatform(&clock));
  };
  app::CallPresenter::setEnvironment(env);
}

// Ends a live call, lets its endings run out and resets the presenter (before the window goes).
inline void endPresenterCalls(FakeClock& clock) {
  if (app::CallPresenter::session()) app::CallPresenter::endForPush(std::nullopt);
  clock.advance(std::chrono::seconds(5));
  pumpCallEvents();
  app::CallPresenter::reset();
}

// After the window went.
inline void leavePresenterTest() {
  pumpCallEvents();
  kit::setKitClock(nullptr);
  app::CallWakelock::setPlatform(nullptr);
  app::resetVideoRoomState();
  app::videoRoomEnvironment().clock = nullptr;
}

}  // namespace testing_support
