#pragma once
// One background thread that runs jobs one after another in arrival order.
// Close drops the jobs that have not started; the thread ends after the one
// that runs (it is detached, so closing never waits for it: whatever a job
// touches must be owned by the job).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace host {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();  // closes
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. False after Close or when the thread could not be created;
  // the job is then destroyed without running.
  bool Post(std::function<void()> job);
  void Close();

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closed = false;
    bool threadStarted = false;
  };
  static void Run(const std::shared_ptr<Queue>& queue);
  std::shared_ptr<Queue> _queue;
};

}  // namespace host
