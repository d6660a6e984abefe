#pragma once
// One result awaited by any number of coroutines: each waiter resumes when
// the result is set (at once when it already is). Single-threaded.

#include <coroutine>
#include <optional>
#include <vector>

namespace app::spell_detail {

template <typename T>
class SharedOutcome {
 public:
  bool ready() const { return _value.has_value(); }
  void set(T value) {
    _value = std::move(value);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(_waiters);
    for (auto handle : waiters) handle.resume();
  }

  struct Awaiter {
    SharedOutcome& outcome;
    bool await_ready() const noexcept { return outcome.ready(); }
    void await_suspend(std::coroutine_handle<> handle) { outcome._waiters.push_back(handle); }
    T await_resume() const { return *outcome._value; }
  };
  Awaiter wait() { return Awaiter{*this}; }

 private:
  std::optional<T> _value;
  std::vector<std::coroutine_handle<>> _waiters;
};

}  // namespace app::spell_detail
