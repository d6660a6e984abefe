#pragma once
// The platform thread's task queue. Channel messages and replies are always
// delivered through it, never inside the sender's call.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

using Task = std::function<void()>;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Thread-safe: may be called from any thread.
  virtual void PostTask(Task task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

// A task runner whose queue is drained explicitly by the thread that created it.
// Used by tests and by hosts that pump tasks from their own loop.
class QueueTaskRunner : public TaskRunner {
 public:
  QueueTaskRunner() : owner_(std::this_thread::get_id()) {}
  void PostTask(Task task) override;
  bool RunsTasksOnCurrentThread() const override { return std::this_thread::get_id() == owner_; }

  // Runs queued tasks (also ones they post) until the queue is empty; returns how many ran.
  size_t RunPending();
  // Waits up to the timeout for at least one task, then runs everything pending.
  size_t RunPendingFor(std::chrono::milliseconds timeout);

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
};

}  // namespace engine
