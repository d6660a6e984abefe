/*
 * Turns one-shot callbacks into QTimers that can be cancelled by id. A pending timer sits in a
 * map; firing or cancelling moves it to a retiring list, where it waits for the event loop to
 * delete it. ScopedTimer holds one such id and uses 0 for none.
 */
#include "app_core_kit/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

namespace app {

void ScopedTimer::start(std::chrono::milliseconds delay, std::function<void()> callback) {
  cancel();
  // Clearing the id before the callback lets the callback call start() again without its new id
  // being wiped.
  _id = _clock->startTimer(delay, [this, callback = std::move(callback)] {
    _id = 0;
    callback();
  });
}

void ScopedTimer::cancel() {
  if (_id != 0 && _clock) _clock->cancelTimer(_id);
  _id = 0;
}

struct RealClock::Impl {
  QElapsedTimer monotonic;
  TimerId nextId = 1;
  std::map<TimerId, QTimer*> timers;
  // Fired or cancelled timers waiting for the event loop to delete them: a
  // clock that goes first (the program quitting right after a cancel)
  // deletes them itself.
  std::vector<QPointer<QTimer>> retiring;

  void retire(QTimer* timer) {
    // A firing timer is retired from inside its own timeout handler, so deleting it directly would
    // destroy the lambda still running.
    timer->deleteLater();
    if (retiring.size() >= 64) std::erase_if(retiring, [](const QPointer<QTimer>& t) { return t.isNull(); });
    retiring.emplace_back(timer);
  }
};

RealClock::RealClock() : _impl(std::make_unique<Impl>()) { _impl->monotonic.start(); }

RealClock::~RealClock() {
  for (auto& [id, timer] : _impl->timers) delete timer;
  for (const QPointer<QTimer>& timer : _impl->retiring) delete timer.data();
}

QDateTime RealClock::now() const { return QDateTime::currentDateTime(); }

qint64 RealClock::nowMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 RealClock::monotonicMs() const { return _impl->monotonic.elapsed(); }

TimerId RealClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
  TimerId id = _impl->nextId++;
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  _impl->timers[id] = timer;
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, callback = std::move(callback)] {
    auto it = _impl->timers.find(id);
    if (it == _impl->timers.end()) return;
    _impl->retire(it->second);
    // Erased before the callback runs, so cancelling this id from within it finds nothing.
    _impl->timers.erase(it);
    callback();
  });
  // A negative delay such as -5 ms becomes 0, which still fires from the event loop, after the id
  // is returned.
  timer->start(std::max<qint64>(0, delay.count()));
  return id;
}

void RealClock::cancelTimer(TimerId id) {
  auto it = _impl->timers.find(id);
  if (it == _impl->timers.end()) return;
  it->second->stop();
  _impl->retire(it->second);
  _impl->timers.erase(it);
}

}  // namespace app
