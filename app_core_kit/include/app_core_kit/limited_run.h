#pragma once
// The first of a task's end and a time limit: the task runs on either way,
// the waiter learns which came first and, when the task ended, its failure.

#include <QPromise>
#include <exception>
#include <memory>
#include <qcorotask.h>

namespace app {

struct LimitedRun {
  LimitedRun() { done.start(); }
  QPromise<bool> done;  // true when the task ended in time
  bool settled = false;
  std::exception_ptr failure;
  void settle(bool inTime) {
    if (settled) return;
    settled = true;
    done.addResult(inTime);
    done.finish();
  }
};

// Runs the task to its end and settles the run in time (a limit that came
// first has settled it already).
inline QCoro::Task<> runToEnd(QCoro::Task<> task, std::shared_ptr<LimitedRun> run) {
  try {
    co_await std::move(task);
  } catch (...) {
    run->failure = std::current_exception();
  }
  run->settle(true);
}

}  // namespace app
