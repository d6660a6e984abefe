#pragma once
// Runs coroutines one at a time, each after every one that asked before it
// has ended (completed, failed or been destroyed). For work whose steps must
// not interleave across its suspension points, such as read-check-write
// sequences on shared stored state.

#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <qcorofuture.h>
#include <qcorotask.h>

namespace app {

class SerialTurns {
 public:
  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> fn) {
    // The promise finishes when this turn ends; a destroyed frame cancels
    // (and so finishes) it, so the next turn never waits for ever.
    QPromise<void> turn;
    turn.start();
    QFuture<void> previous = std::exchange(_last, turn.future());
    co_await previous;
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      result = co_await fn();
    } catch (...) {
      failure = std::current_exception();
    }
    turn.finish();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }

  QCoro::Task<> run(std::function<QCoro::Task<>()> fn) {
    QPromise<void> turn;
    turn.start();
    QFuture<void> previous = std::exchange(_last, turn.future());
    co_await previous;
    std::exception_ptr failure;
    try {
      co_await fn();
    } catch (...) {
      failure = std::current_exception();
    }
    turn.finish();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  QFuture<void> _last;  // the latest turn's; an empty future counts as finished
};

}  // namespace app
