#pragma once
// The one source of time for application logic. Logic never reads the system
// clock or starts Qt timers itself, so tests can drive time with FakeClock.

#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace app {

using TimerId = quint64;

class Clock {
 public:
  virtual ~Clock() = default;

  // Local wall-clock time.
  virtual QDateTime now() const = 0;
  // Microseconds since the Unix epoch.
  virtual qint64 nowMicros() const = 0;
  // Milliseconds from an arbitrary start, never going back.
  virtual qint64 monotonicMs() const = 0;

  // Runs the callback once after the delay on the UI thread; 0 is never a valid id.
  virtual TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // Cancelling an unknown or fired timer does nothing.
  virtual void cancelTimer(TimerId id) = 0;

  // co_await clock.sleep(250ms) inside a coroutine.
  struct SleepAwaiter {
    Clock& clock;
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { clock.startSleep(delay, handle); }
    void await_resume() const noexcept {}
  };
  SleepAwaiter sleep(std::chrono::milliseconds delay) { return SleepAwaiter{*this, delay}; }

 protected:
  // Resumes a sleeping coroutine after the delay. A test clock also ends the
  // sleeps it still holds when it goes.
  virtual void startSleep(std::chrono::milliseconds delay, std::coroutine_handle<> sleeper) {
    startTimer(delay, [sleeper] { sleeper.resume(); });
  }
};

// A single-shot timer that is cancelled when this object goes away.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  explicit ScopedTimer(Clock& clock) : _clock(&clock) {}
  ~ScopedTimer() { cancel(); }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> callback);
  void cancel();
  bool active() const { return _id != 0; }

 private:
  Clock* _clock = nullptr;
  TimerId _id = 0;
};

// The system clock with Qt timers on the calling thread's event loop.
class RealClock : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  QDateTime now() const override;
  qint64 nowMicros() const override;
  qint64 monotonicMs() const override;
  TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancelTimer(TimerId id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace app
