#pragma once
// A value that tells its listeners when it changes (UI thread only).

#include <functional>
#include <map>
#include <vector>

namespace app {

template <typename T>
class Observable {
 public:
  using Listener = std::function<void(const T&)>;
  explicit Observable(T initial = T()) : _value(std::move(initial)) {}

  const T& value() const { return _value; }
  // Listeners run only when the value differs, in the order they came. One
  // taken off while the change is being told is not called after that (its
  // owner may be gone); one added meanwhile hears the next change.
  void set(T value) {
    if (value == _value) return;
    _value = std::move(value);
    std::vector<int> ids;
    ids.reserve(_listeners.size());
    for (const auto& entry : _listeners) ids.push_back(entry.first);
    for (const int id : ids) {
      const auto found = _listeners.find(id);
      if (found == _listeners.end()) continue;
      // A copy: the listener may take itself off while it runs.
      const Listener listener = found->second;
      listener(_value);
    }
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
