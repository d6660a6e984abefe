/*
 * Hands log records to subscribed listeners, with one mutex guarding the level, the listeners and
 * the clock. log copies what it needs under that mutex and calls out after releasing it.
 */
#include "app_log_kit/logging.h"

#include <QMutex>
#include <chrono>
#include <map>

namespace app::logging {
namespace {

struct State {
  QMutex mutex;
  int level = kInfo;
  SubscriptionId nextId = 1;
  // Ids grow with each subscription and the map is sorted by them, so listeners are called in the
  // order they subscribed.
  std::map<SubscriptionId, RecordListener> listeners;
  std::function<qint64()> clock;
};

State& state() {
  static State instance;
  return instance;
}

qint64 systemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void setRootLevel(int level) {
  QMutexLocker lock(&state().mutex);
  state().level = level;
}

int rootLevel() {
  QMutexLocker lock(&state().mutex);
  return state().level;
}

SubscriptionId subscribe(RecordListener listener) {
  QMutexLocker lock(&state().mutex);
  const SubscriptionId id = state().nextId++;
  state().listeners.emplace(id, std::move(listener));
  return id;
}

void unsubscribe(SubscriptionId id) {
  QMutexLocker lock(&state().mutex);
  state().listeners.erase(id);
}

size_t subscriberCount() {
  QMutexLocker lock(&state().mutex);
  return state().listeners.size();
}

void setRecordClock(std::function<qint64()> epochMicros) {
  QMutexLocker lock(&state().mutex);
  state().clock = std::move(epochMicros);
}

void log(const QString& loggerName, int level, const QString& message, std::optional<QString> error,
         std::optional<QString> stackTrace) {
  // Because copies are called without the lock, a listener may itself log, subscribe or
  // unsubscribe. One removed in the meantime can still receive this record.
  std::vector<RecordListener> listeners;
  std::function<qint64()> clock;
  {
    QMutexLocker lock(&state().mutex);
    // A level equal to the root level passes.
    if (level < state().level) return;
    for (const auto& [id, l] : state().listeners) listeners.push_back(l);
    clock = state().clock;
  }
  LogRecord record{level, loggerName, message, std::move(error), std::move(stackTrace),
                   clock ? clock() : systemMicros()};
  for (const auto& l : listeners) l(record);
}

}  // namespace app::logging
