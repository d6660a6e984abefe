#pragma once
// A result that one coroutine awaits and one callback gives, once. The
// waiting coroutine is resumed by a posted call on the UI thread, never inside
// the callback that completes it, so the completing code may go on safely.
// A completion that goes away while awaited resumes its waiter with the
// abandoned value.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>

namespace app {

template <typename T>
class Completion {
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };

 public:
  explicit Completion(T abandoned) : _state(std::make_shared<State>()), _abandoned(std::move(abandoned)) {}
  ~Completion() { complete(_abandoned); }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  bool done() const { return _state->value.has_value(); }
  // The first value wins; later ones are ignored.
  void complete(T value) {
    if (_state->value) return;
    _state->value = std::move(value);
    if (std::coroutine_handle<> waiter = std::exchange(_state->waiter, {})) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    T await_resume() { return *state->value; }
  };
  Awaiter operator co_await() { return Awaiter{_state}; }

 private:
  std::shared_ptr<State> _state;
  T _abandoned;
};

}  // namespace app
