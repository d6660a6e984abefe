#pragma once
// A value that tells its listeners when it changes (UI thread only).

#include <functional>
#include <map>

namespace app {

template <typename T>
class Observable {
 public:
  using Listener = std::function<void(const T&)>;
  explicit Observable(T initial = T()) : _value(std::move(initial)) {}

  const T& value() const { return _value; }
  // Listeners run only when the value differs.
  void set(T value) {
    if (value == _value) return;
    _value = std::move(value);
    auto listeners = _listeners;
    for (auto& [id, l] : listeners) l(_value);
  }
  int listen(Listener l) {
    _listeners.emplace(++_nextId, std::move(l));
    return _nextId;
  }
  void unlisten(int id) { _listeners.erase(id); }
  int listenerCount() const { return int(_listeners.size()); }

 private:
  T _value;
  int _nextId = 0;
  std::map<int, Listener> _listeners;
};

}  // namespace app
