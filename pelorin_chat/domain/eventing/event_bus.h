#pragma once
// EventBus: an in-process broadcast of business events. Subscribers get an
// event before emitEvent's add returns. The first emit loads the backlog of
// the EventStorage once (concurrent first emits share that load); the only
// event kind today is CallRejectedEvent, emitted by the call push handling.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <qcorotask.h>
#include <vector>

#include "app_core_kit/clock.h"
#include "legacy/utils/single_flight.h"

namespace app {

class BusinessEvent {
 public:
  virtual ~BusinessEvent() = default;
  virtual QString eventName() const = 0;
  // The stored form; events that are never stored throw.
  virtual nlohmann::json toJson() const = 0;
};

class CallRejectedEvent : public BusinessEvent {
 public:
  QString eventName() const override { return QStringLiteral("callRejected"); }
  nlohmann::json toJson() const override;  // throws: not designed for persistence
};

using BusinessEventPtr = std::shared_ptr<const BusinessEvent>;

class EventStorage {
 public:
  virtual ~EventStorage() = default;
  virtual QCoro::Task<std::vector<BusinessEventPtr>> loadBacklog() = 0;
};

class EventStorageStub : public EventStorage {
 public:
  QCoro::Task<std::vector<BusinessEventPtr>> loadBacklog() override;
};

class EventBus {
 public:
  using Listener = std::function<void(const BusinessEventPtr&)>;

  explicit EventBus(std::shared_ptr<EventStorage> storage) : _storage(std::move(storage)) {}

  // The bus's emit (named so because Qt defines "emit" as a keyword).
  QCoro::Task<> emitEvent(BusinessEventPtr event, QString source);

  // Returns an id for unsubscribe.
  int subscribe(Listener listener);
  void unsubscribe(int id) { _listeners.erase(id); }

  bool initialised() const { return _initialised; }
  const std::vector<BusinessEventPtr>& pending() const { return _pending; }

 private:
  QCoro::Task<bool> initialise();

  std::shared_ptr<EventStorage> _storage;
  std::map<int, Listener> _listeners;
  int _nextId = 0;
  std::vector<BusinessEventPtr> _pending;
  bool _initialised = false;
  SingleFlight<bool> _initialisation;
};

// Ids that strictly increase within the process: the current Unix second when
// it is past the last id, else the last id plus one.
class EventIdGenerator {
 public:
  qint64 next(const Clock& clock);

 private:
  qint64 _counter = 0;
  bool _started = false;
};

qint64 generateEventId(const Clock& clock);

}  // namespace app
