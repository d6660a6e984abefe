/*
 * Runs posted jobs one at a time, in order, on a single thread. The mutex guards the queue and the
 * busy and stopping flags; three condition variables signal new work, room in a bounded queue and
 * idleness. Destruction lets the queued jobs finish before it joins the thread.
 */
#include "app_core_kit/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace app {

struct SerialWorker::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::condition_variable room;  // a full queue's posters wait here
  std::deque<std::function<void()>> jobs;
  size_t maxQueued = 0;
  bool busy = false;
  bool stopping = false;
  std::thread thread;

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !jobs.empty(); });
      // Empty after the wait means stopping is set; while jobs remain, the loop goes on running
      // them.
      if (jobs.empty()) return;
      auto job = std::move(jobs.front());
      jobs.pop_front();
      if (maxQueued) room.notify_all();
      busy = true;
      // Unlocked during the job so that others can post, and the job itself can too.
      lock.unlock();
      try {
        job();
      } catch (...) {
        // run() hands a job's exception to its future; this only keeps the
        // worker alive should the hand-over itself fail.
      }
      lock.lock();
      busy = false;
      if (jobs.empty()) idle.notify_all();
    }
  }
};

SerialWorker::SerialWorker(size_t maxQueued) : _impl(std::make_unique<Impl>()) {
  // Set before the thread starts, since the loop reads it.
  _impl->maxQueued = maxQueued;
  _impl->thread = std::thread([impl = _impl.get()] { impl->loop(); });
}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(_impl->mutex);
    _impl->stopping = true;
  }
  _impl->wake.notify_all();
  _impl->room.notify_all();
  _impl->thread.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::unique_lock lock(_impl->mutex);
    // A job posting to its own full queue would wait for itself, so the worker may exceed the
    // limit. Zero means no limit.
    if (_impl->maxQueued && !onWorkerThread()) {
      _impl->room.wait(lock, [&] { return _impl->jobs.size() < _impl->maxQueued || _impl->stopping; });
    }
    _impl->jobs.push_back(std::move(job));
  }
  _impl->wake.notify_one();
}

bool SerialWorker::onWorkerThread() const { return std::this_thread::get_id() == _impl->thread.get_id(); }

void SerialWorker::waitIdle() {
  std::unique_lock lock(_impl->mutex);
  // A running job has already left the queue, hence the busy check. A job calling this would wait
  // forever.
  _impl->idle.wait(lock, [&] { return _impl->jobs.empty() && !_impl->busy; });
}

}  // namespace app
