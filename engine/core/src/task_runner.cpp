/*
 * Queues tasks from any thread and runs them on the thread that drains the queue, oldest first.
 * The mutex guards only the queue and is released while a task runs, so a task may post another.
 */
#include "engine/task_runner.h"

namespace engine {

void QueueTaskRunner::PostTask(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

size_t QueueTaskRunner::RunPending() {
  size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      // The queue is looked at again after each task, so tasks posted during the drain also run
      // before it returns.
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

size_t QueueTaskRunner::RunPendingFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The predicate catches tasks posted before the wait began and ignores spurious wakeups.
    wake_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
  }
  return RunPending();
}

}  // namespace engine
