#pragma once
// Locks the application again after the user has been away. Leaving the
// window or the application for a second starts the relock delay of the lock
// settings (0 locks at once, negative never); coming back cancels it. A lock
// that falls due during a call is pushed when the call ends, and a system
// prompt that takes the focus away does not count as leaving.
//
// The root view feeds focus, lifecycle and call events in; pushing the lock
// screen itself is the environment's.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "legacy/services/session_contracts.h"

namespace app {

class AwayRelockDecision;

struct RelockEnvironment {
  Clock* clock = nullptr;
  // Signed in, PIN configured and unlocked: there is something to lock.
  std::function<bool()> relockApplicable;
  std::function<int()> lockScreensVisible;
  std::function<bool()> callInProgress;
  std::function<int()> openSystemPrompts;
  // The relock delay in seconds (the lock settings).
  std::function<QCoro::Task<int>()> relockSeconds;
  // Whether the window has the keyboard focus; may throw.
  std::function<QCoro::Task<bool>()> windowFocused;
  // The lifecycle state the application last reported; none before the first.
  std::function<std::optional<AppLifecycleState>()> lifecycleState;
  // Pushes the lock screen over everything on the root navigator.
  std::function<void()> pushLockScreen;
};

class RelockController : public QObject {
  Q_OBJECT
 public:
  explicit RelockController(RelockEnvironment environment, QObject* parent = nullptr);
  ~RelockController() override;

  // The window lost the focus, or the application went paused, hidden or inactive.
  void onAway();
  // The window regained the focus, or the application resumed.
  void onPresent();
  void onLifecycleState(AppLifecycleState state);
  // The call-in-progress flag changed.
  void onCallInProgressChanged(bool inProgress);
  // The last open system prompt closed: check whether the user really left.
  void onPromptsReleased();

  bool away() const { return _away; }
  bool relockScheduled() const { return _relockTimer != 0; }
  bool lockDeferredByCall() const { return _lockDeferred; }

 private:
  void onAwayTimer();
  QCoro::Task<> decideRelock(std::shared_ptr<AwayRelockDecision> decision);
  QCoro::Task<> recheckAwayAfterPrompt();
  void pushLock();
  void cancelRelockTimer();

  RelockEnvironment _env;
  bool _away = false;
  TimerId _awayTimer = 0;
  TimerId _relockTimer = 0;
  bool _lockDeferred = false;
};

}  // namespace app
