/*
 * Runs posted jobs one after another on a single background thread, started by the first Post.
 * Post and Run meet in a queue guarded by its mutex. Close refuses further jobs and drops the
 * waiting ones, but doesn't wait for a job that is running.
 */
#include "host_common/face_camera/serial_worker.h"

#include <system_error>
#include <thread>

namespace host {

SerialWorker::SerialWorker() : _queue(std::make_shared<Queue>()) {}

SerialWorker::~SerialWorker() { Close(); }

bool SerialWorker::Post(std::function<void()> job) {
  std::unique_lock lock(_queue->mutex);
  if (_queue->closed) return false;
  if (!_queue->threadStarted) {
    try {
      // The thread is detached and shares ownership of the queue, so it may outlive the worker.
      std::thread([queue = _queue] { Run(queue); }).detach();
    } catch (const std::system_error&) {
      // The flag stays false, so the next Post tries again.
      return false;
    }
    _queue->threadStarted = true;
  }
  _queue->jobs.push_back(std::move(job));
  _queue->wake.notify_one();
  return true;
}

void SerialWorker::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(_queue->mutex);
    _queue->closed = true;
    dropped.swap(_queue->jobs);
    _queue->wake.notify_all();
  }
  // The dropped jobs are destroyed here, outside the lock.
}

void SerialWorker::Run(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->closed || !queue->jobs.empty(); });
      if (queue->jobs.empty()) return;  // closed
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    job();
    job = nullptr;  // what the job owns goes before the next one starts
  }
}

}  // namespace host
