#pragma once
// A one-time signal that any number of coroutines wait for; they resume
// from the event loop, never on the stack of the code that signals.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace app {

class DoneSignal {
 public:
  bool done() const { return _done; }
  void signal() {
    _done = true;
    for (std::coroutine_handle<> waiter : std::exchange(_waiters, {})) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
  }
  struct Awaiter {
    std::shared_ptr<DoneSignal> signal;
    bool await_ready() const noexcept { return signal->_done; }
    void await_suspend(std::coroutine_handle<> handle) { signal->_waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };

 private:
  bool _done = false;
  std::vector<std::coroutine_handle<>> _waiters;
};

}  // namespace app
