#pragma once
// A broadcast stream: no replay to late subscribers, each value delivered to
// the subscribers of the moment of the add, from a posted task (never inside
// the add). A subscription ends when its handle is cancelled or destroyed.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace app {

template <typename T>
class Broadcast {
 public:
  using Listener = std::function<void(const T&)>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::weak_ptr<std::map<int, Listener>> listeners, int id) : _listeners(std::move(listeners)), _id(id) {}
    Subscription(Subscription&& o) noexcept : _listeners(std::move(o._listeners)), _id(o._id) { o._id = 0; }
    Subscription& operator=(Subscription&& o) noexcept {
      cancel();
      _listeners = std::move(o._listeners);
      _id = o._id;
      o._id = 0;
      return *this;
    }
    ~Subscription() { cancel(); }
    void cancel() {
      if (auto l = _listeners.lock(); l && _id) l->erase(_id);
      _id = 0;
    }

   private:
    std::weak_ptr<std::map<int, Listener>> _listeners;
    int _id = 0;
  };

  [[nodiscard]] Subscription listen(Listener l) {
    _listeners->emplace(++_nextId, std::move(l));
    return Subscription(_listeners, _nextId);
  }

  void add(T value) {
    std::weak_ptr<std::map<int, Listener>> weak = _listeners;
    std::vector<int> ids;
    for (const auto& [id, l] : *_listeners) ids.push_back(id);
    if (ids.empty()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, ids = std::move(ids), value = std::move(value)] {
          for (int id : ids) {
            auto listeners = weak.lock();
            if (!listeners) return;
            auto it = listeners->find(id);
            if (it == listeners->end()) continue;
            Listener copy = it->second;
            copy(value);
          }
        },
        Qt::QueuedConnection);
  }

  int listenerCount() const { return int(_listeners->size()); }

 private:
  std::shared_ptr<std::map<int, Listener>> _listeners = std::make_shared<std::map<int, Listener>>();
  int _nextId = 0;
};

}  // namespace app
