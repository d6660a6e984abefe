#pragma once
// A host clock that moves only when the test moves it. Sleepers and timed
// waiters block until the clock reaches their deadline; the test can wait
// (in real time, bounded) until a given number of them are blocked, so a
// test steps a procedure's timing exactly instead of racing it.

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <functional>
#include <mutex>
#include <set>

#include "host_common/host_clock.h"

namespace host_testing {

class ManualHostClock : public host::HostClock {
 public:
  std::chrono::nanoseconds Now() const override {
    std::lock_guard lock(_mutex);
    return _now;
  }
  void SleepFor(std::chrono::milliseconds duration) override {
    std::unique_lock lock(_mutex);
    const auto deadline = _now + duration;
    auto entry = _deadlines.insert(deadline);
    _changed.notify_all();
    _changed.wait(lock, [&] { return _now >= deadline; });
    _deadlines.erase(entry);
    _changed.notify_all();
  }
  // A condition of the caller cannot be woken by Advance without its lock,
  // so the waiter looks at the clock again every millisecond of real time.
  bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               std::chrono::milliseconds limit, const std::function<bool()>& done) override {
    if (done()) return true;  // no deadline shown to the test: the clock must not move for it
    std::multiset<std::chrono::nanoseconds>::iterator entry;
    std::chrono::nanoseconds deadline;
    {
      std::lock_guard own(_mutex);
      deadline = _now + limit;
      entry = _deadlines.insert(deadline);
      _changed.notify_all();
    }
    bool result = done();
    while (!result && Now() < deadline) {
      condition.wait_for(lock, std::chrono::milliseconds(1));
      result = done();
    }
    std::lock_guard own(_mutex);
    _deadlines.erase(entry);
    _changed.notify_all();
    return result;
  }

  void Advance(std::chrono::nanoseconds step) {
    std::lock_guard lock(_mutex);
    _now += step;
    _changed.notify_all();
  }
  // Real-time wait (at most `realLimit`) until at least `count` threads
  // sleep or wait on this clock with a deadline still ahead, and every
  // thread whose deadline the clock has reached has woken and gone on: the
  // clock never runs past a waiter that has not seen its time out yet.
  bool WaitForBlocked(int count, std::chrono::milliseconds realLimit = std::chrono::seconds(10)) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, realLimit, [&] {
      const auto ahead = _deadlines.upper_bound(_now);
      return ahead == _deadlines.begin() && std::distance(ahead, _deadlines.end()) >= count;
    });
  }
  // Real-time wait (at most `realLimit`) until a thread sleeps or waits on
  // this clock with a deadline at least `ahead` after now.
  bool WaitForDeadlineAhead(std::chrono::nanoseconds ahead,
                            std::chrono::milliseconds realLimit = std::chrono::seconds(10)) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, realLimit, [&] { return _deadlines.lower_bound(_now + ahead) != _deadlines.end(); });
  }
  // Moves the clock in steps of `step`, each taken once a thread is blocked
  // on it, until `done` or `limit` of clock time; `between` runs before each
  // look at `done` (a test runs the platform queue there). Returns done().
  bool AdvanceUntil(const std::function<bool()>& done, std::chrono::milliseconds step, std::chrono::milliseconds limit,
                    const std::function<void()>& between = nullptr) {
    const auto end = Now() + limit;
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (between) between();
      if (done()) return true;
      if (Now() >= end || std::chrono::steady_clock::now() > realEnd) return false;
      if (WaitForBlocked(1, std::chrono::milliseconds(1))) Advance(step);
    }
  }

 private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::chrono::nanoseconds _now{std::chrono::hours(1)};
  std::multiset<std::chrono::nanoseconds> _deadlines;  // of the threads blocked on the clock
};

}  // namespace host_testing
