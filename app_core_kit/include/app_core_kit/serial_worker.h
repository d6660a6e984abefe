#pragma once
// A worker thread that runs jobs one after another in the order they were
// posted. Each post gives a QFuture that a coroutine can co_await; waiting on
// it never runs the job on the waiting thread, so the order always holds. A
// job that throws hands its exception to the future: awaiting it rethrows.

#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <type_traits>

namespace app {

class SerialWorker {
 public:
  // With maxQueued, a post that finds that many jobs waiting waits for room
  // (except on the worker's own thread, which never waits for itself).
  explicit SerialWorker(size_t maxQueued = 0);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  template <typename F>
  auto run(F fn) -> QFuture<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    post([promise, fn = std::move(fn)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
        } else {
          promise->addResult(fn());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

  // Blocks until every job posted so far has run.
  void waitIdle();
  // True on the worker's own thread (where waiting for a job would never end).
  bool onWorkerThread() const;

 private:
  void post(std::function<void()> job);
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace app
