#pragma once
// A clock for tests: time stands still until advance() moves it, and due
// timers fire in order of their due time (then of their start), each with the
// clock set to its own due time.

#include <map>
#include <utility>

#include "app_core_kit/clock.h"
#include "testing/pending_sleeps.h"

namespace testing_support {

class FakeClock : public app::Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0)));
  // The sleeps still pending end (see PendingSleeps); the other timers are dropped.
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  QDateTime now() const override;
  qint64 nowMicros() const override { return _epochMicros; }
  qint64 monotonicMs() const override { return _monotonicMicros / 1000; }
  app::TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancelTimer(app::TimerId id) override;

  // Moves time forward, firing every timer that falls due on the way
  // (also timers started by those callbacks).
  void advance(std::chrono::milliseconds by);
  // Fires what is due now without moving time.
  void runDue() { advance(std::chrono::milliseconds(0)); }
  // Sets the wall clock (timers and the monotonic clock are not affected).
  void setNow(const QDateTime& time);

  size_t pendingTimers() const { return _timers.size(); }

 protected:
  void startSleep(std::chrono::milliseconds delay, std::coroutine_handle<> sleeper) override;

 private:
  struct Timer {
    app::TimerId id;
    std::function<void()> callback;
  };
  qint64 _epochMicros;
  qint64 _monotonicMicros = 0;
  app::TimerId _nextId = 1;
  // Keyed by (due monotonic microseconds, start order).
  std::map<std::pair<qint64, app::TimerId>, Timer> _timers;
  PendingSleeps _sleeps;
};

}  // namespace testing_support
