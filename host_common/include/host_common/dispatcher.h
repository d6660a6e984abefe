#pragma once
// Carries work that ends on another thread back to the platform thread. On
// Windows a message-only window posts a private message per task; elsewhere the
// engine's task runner takes the task.

#include <functional>
#include <memory>

#include "engine/task_runner.h"

namespace host {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Thread-safe. False when the task could not be handed over; the task is
  // then destroyed without running. True whenever the task will run or has run.
  virtual bool Post(std::function<void()> task) = 0;
  // Platform thread: runs tasks handed over but not run yet (used before the
  // owner goes away, so that no queued reply is lost).
  virtual void Flush() {}
};

// Hands tasks to an engine task runner (the Qt main loop here, a queue in tests).
class TaskRunnerDispatcher : public Dispatcher {
 public:
  explicit TaskRunnerDispatcher(engine::TaskRunner& runner) : _runner(runner) {}
  bool Post(std::function<void()> task) override {
    _runner.PostTask(std::move(task));
    return true;
  }

 private:
  engine::TaskRunner& _runner;
};

}  // namespace host
