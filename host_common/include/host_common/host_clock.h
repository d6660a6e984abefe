#pragma once
// The host's time, Qt-free: the monotonic now, sleeping and waiting on a
// condition with a time limit. The steady clock runs in the program; tests use
// a manual clock (host_testing/manual_host_clock.h), so that waits of seconds
// take no real time and end exactly where the test moves the clock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace host {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // Monotonic, from an arbitrary zero.
  virtual std::chrono::nanoseconds Now() const = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
  // Waits on `condition` (with `lock` held on entry and exit) until `done` is
  // true or `limit` has passed; returns done().
  virtual bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                       std::chrono::milliseconds limit, const std::function<bool()>& done) = 0;
};

class SteadyHostClock : public HostClock {
 public:
  std::chrono::nanoseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void SleepFor(std::chrono::milliseconds duration) override;
  bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds limit, const std::function<bool()>& done) override {
    return condition.wait_for(lock, limit, done);
  }
};

}  // namespace host
