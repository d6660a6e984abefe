#pragma once
// The sleeps a test clock holds: each resumes its coroutine when its timer
// fires, and those still pending when the clock goes are ended then (resumed
// once; their owners, gone by then, make them return), so no coroutine of a
// test is left suspended for good.

#include <QtGlobal>
#include <chrono>
#include <coroutine>
#include <map>

#include "app_core_kit/clock.h"

namespace testing_support {

class PendingSleeps {
 public:
  PendingSleeps() = default;
  PendingSleeps(const PendingSleeps&) = delete;
  PendingSleeps& operator=(const PendingSleeps&) = delete;

  // A timer of `clock` (which owns this) that resumes the sleeper after the delay.
  void start(app::Clock& clock, std::chrono::milliseconds delay, std::coroutine_handle<> sleeper);
  // Resumes every sleep still pending, once: a sleep started meanwhile stays pending.
  void end();

 private:
  quint64 _next = 0;
  std::map<quint64, std::coroutine_handle<>> _pending;
};

}  // namespace testing_support
