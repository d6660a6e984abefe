#pragma once
// One run of an asynchronous operation at a time, shared by every caller
// that asks while it runs: all of them receive its result or its failure.
// Used for the session authentication, so concurrent requests cause one.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <qcorotask.h>

namespace app {

template <typename T>
class SingleFlight {
 public:
  using Start = std::function<QCoro::Task<T>()>;

  bool pending() const { return _current != nullptr; }

  // Joins the pending run, or starts one with start().
  QCoro::Task<T> run(Start start) {
    if (_current) {
      std::shared_ptr<Flight> flight = _current;
      // Awaited objects are named locals: g++ 12 destroys a co_await
      // temporary twice, which here released the flight too early.
      Join join{flight};
      co_await join;
      co_return flight->result();
    }
    auto flight = std::make_shared<Flight>();
    _current = flight;
    try {
      QCoro::Task<T> task = start();
      flight->value = co_await std::move(task);
    } catch (...) {
      flight->error = std::current_exception();
    }
    if (_current == flight) _current.reset();
    flight->finish();
    co_return flight->result();
  }

 private:
  struct Flight {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    T result() const {
      if (error) std::rethrow_exception(error);
      return *value;
    }
    // Waiters resume from the event loop, never inside the runner's own
    // resumption, so no waiter's continuation runs on the runner's stack.
    void finish() {
      done = true;
      for (auto handle : std::exchange(waiters, {})) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
      }
    }
  };

  struct Join {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };

  std::shared_ptr<Flight> _current;
};

}  // namespace app
