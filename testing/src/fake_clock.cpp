/*
 * Keeps a simulated time that moves when a test calls advance or setNow, and runs the timers that
 * come due on the way. Two counters in microseconds are kept: a monotonic one that due times are
 * measured on, and the wall time that now() reports.
 */
#include "testing/fake_clock.h"

namespace testing_support {

FakeClock::FakeClock(QDateTime start) : _epochMicros(start.toMSecsSinceEpoch() * 1000) {}

FakeClock::~FakeClock() {
  // Timers are dropped without running; the coroutines still asleep are then resumed so that they
  // can finish.
  _timers.clear();
  _sleeps.end();
}

QDateTime FakeClock::now() const { return QDateTime::fromMSecsSinceEpoch(_epochMicros / 1000); }

app::TimerId FakeClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
  app::TimerId id = _nextId++;
  // A negative delay counts as zero. The id in the key puts timers due at the same moment in the
  // order they were started.
  qint64 due = _monotonicMicros + std::max<qint64>(0, delay.count()) * 1000;
  _timers.emplace(std::make_pair(due, id), Timer{id, std::move(callback)});
  return id;
}

void FakeClock::startSleep(std::chrono::milliseconds delay, std::coroutine_handle<> sleeper) {
  _sleeps.start(*this, delay, sleeper);
}

void FakeClock::cancelTimer(app::TimerId id) {
  for (auto it = _timers.begin(); it != _timers.end(); ++it) {
    if (it->second.id == id) {
      _timers.erase(it);
      return;
    }
  }
}

void FakeClock::advance(std::chrono::milliseconds by) {
  const qint64 target = _monotonicMicros + by.count() * 1000;
  while (!_timers.empty() && _timers.begin()->first.first <= target) {
    // Taken out before its callback runs, so the callback may start or cancel timers. In
    // advance(10 ms), a 4 ms timer that starts another 4 ms timer gives runs at 4 and 8.
    auto node = _timers.extract(_timers.begin());
    qint64 step = node.key().first - _monotonicMicros;
    _monotonicMicros += step;
    _epochMicros += step;
    node.mapped().callback();
  }
  _epochMicros += target - _monotonicMicros;
  _monotonicMicros = target;
}

// Moves the wall time alone: due times are monotonic, so no timer fires or shifts.
void FakeClock::setNow(const QDateTime& time) { _epochMicros = time.toMSecsSinceEpoch() * 1000; }

}  // namespace testing_support
