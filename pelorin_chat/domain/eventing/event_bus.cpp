/*
 * Hands each event to the listeners one after another, in the order they subscribed, once the
 * backlog has been loaded. Nothing here takes a lock around the listeners, so the bus has to be
 * used from one thread.
 */
#include "domain/eventing/event_bus.h"

#include "app_core_kit/text_exception.h"
#include "utils/log_accessor.h"

namespace app {

namespace {
const LogAccessor kEventBusLog(QStringLiteral("EventBus"));
}

nlohmann::json CallRejectedEvent::toJson() const { throw TextError(QStringLiteral("This event is not designed for persistence.")); }

QCoro::Task<std::vector<BusinessEventPtr>> EventStorageStub::loadBacklog() { co_return std::vector<BusinessEventPtr>{}; }

int EventBus::subscribe(Listener listener) {
  // Ids start at 1 and are not reused, so an old id cannot remove a newer listener.
  _listeners.emplace(++_nextId, std::move(listener));
  return _nextId;
}

QCoro::Task<bool> EventBus::initialise() {
  auto loading = _storage->loadBacklog();
  std::vector<BusinessEventPtr> backlog = co_await std::move(loading);
  _pending.insert(_pending.end(), backlog.begin(), backlog.end());
  // Set after the load, so a load that throws leaves the bus uninitialised.
  _initialised = true;
  co_return true;
}

QCoro::Task<> EventBus::emitEvent(BusinessEventPtr event, QString source) {
  LogOptions o;
  o.tagName = QStringLiteral("event");
  kEventBusLog.log(LogLevel::debug, QStringLiteral("EVENT ") + event->eventName() + QStringLiteral(" <- ") + source, o);
  if (!_initialised) {
    auto init = _initialisation.run([this] { return initialise(); });
    co_await std::move(init);
  }
  // Listeners may unsubscribe while the event goes round.
  std::vector<int> ids;
  // A listener added during the round is not in this list and misses the current event.
  for (const auto& [id, l] : _listeners) ids.push_back(id);
  for (int id : ids) {
    const auto it = _listeners.find(id);
    if (it == _listeners.end()) continue;
    // The copy keeps the function alive if the listener unsubscribes itself while running.
    const Listener copy = it->second;
    copy(event);
  }
}

qint64 EventIdGenerator::next(const Clock& clock) {
  // With the clock at second 100 the first id is 101 and the next 102; at second 105 it is 105. A
  // clock set back just makes it count on.
  const qint64 candidate = clock.nowMicros() / 1000 / 1000;
  if (!_started) {
    _counter = candidate;  // set at the first use
    _started = true;
  }
  if (candidate > _counter) _counter = candidate;
  else _counter += 1;
  return _counter;
}

qint64 generateEventId(const Clock& clock) {
  static EventIdGenerator generator;
  return generator.next(clock);
}

}  // namespace app
