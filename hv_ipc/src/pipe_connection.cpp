/*
 * Runs a pipe on two detached threads: one writes queued messages, the other passes received bytes
 * to a callback. They share a State with the connection object, so it lives on until the last
 * thread lets go of it. A mutex guards the queue and the flags, and a condition variable wakes
 * whoever waits on them. Closing sets a flag, cancels the I/O and leaves the waiting to a third
 * thread, which closes the handle, or lets the last worker do so if the wait runs out.
 */
#include "hv_ipc/pipe_connection.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "hv_ipc/trace.h"

namespace app {

struct PipeConnection::State {
  std::unique_ptr<PipeIo> io;
  PipeCallbacks callbacks;
  long long handle = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool writing = false;
  bool closed = false;
  bool writerRunning = true;
  int workersRunning = 2;
  bool releaseHandle = false;
  bool handleClosed = false;

  // Called by each worker as its last step; the last one closes the handle
  // when close has already given it up.
  void workerEnded() {
    bool closeNow = false;
    {
      std::lock_guard lock(mutex);
      --workersRunning;
      // If both workers end before any close, releaseHandle is still false and the handle stays
      // open until close() runs.
      if (workersRunning == 0 && releaseHandle && !handleClosed) {
        handleClosed = true;
        closeNow = true;
      }
    }
    changed.notify_all();
    if (closeNow) io->closeHandle();
  }
};

namespace {

void writerMain(std::shared_ptr<PipeConnection::State> state) {
  for (;;) {
    std::string message;
    {
      std::unique_lock lock(state->mutex);
      state->changed.wait(lock, [&] { return state->closed || !state->queue.empty(); });
      // Checked before the queue is read, so messages still queued at close are dropped.
      if (state->closed) break;
      message = std::move(state->queue.front());
      state->queue.pop_front();
      // Set under the same lock as the pop; otherwise waitUntilWritten could see an empty queue
      // while this message is still unwritten.
      state->writing = true;
    }
    const long long n = state->io->write(message.data(), message.size());
    {
      std::lock_guard lock(state->mutex);
      state->writing = false;
    }
    state->changed.notify_all();
    if (n < 0) break;
  }
  {
    std::lock_guard lock(state->mutex);
    state->writerRunning = false;
    state->queue.clear();
  }
  hvIpcTrace([&] { return "writer[" + std::to_string(state->handle) + "]: exit"; });
  state->workerEnded();
}

void readerMain(std::shared_ptr<PipeConnection::State> state) {
  std::vector<char> buffer(kHvReadBufferBytes);
  for (;;) {
    const long long n = state->io->read(buffer.data(), buffer.size());
    if (n < 1) break;
    if (state->callbacks.bytes) state->callbacks.bytes(std::string(buffer.data(), static_cast<std::size_t>(n)));
  }
  hvIpcTrace([&] { return "reader[" + std::to_string(state->handle) + "]: exit"; });
  // Runs before workerEnded, so a close that reports true does so after this callback has
  // returned. Calling closeAndWait from a reader callback would use up the whole wait limit, as
  // the reader would be waiting for itself.
  if (state->callbacks.end) state->callbacks.end();
  state->workerEnded();
}

}  // namespace

PipeConnection::PipeConnection(std::unique_ptr<PipeIo> io, PipeCallbacks callbacks)
    : _state(std::make_shared<State>()) {
  _state->handle = io->handleNumber();
  _state->io = std::move(io);
  _state->callbacks = std::move(callbacks);
  // The threads start last because they use io and callbacks without taking the lock.
  std::thread(writerMain, _state).detach();
  std::thread(readerMain, _state).detach();
}

PipeConnection::~PipeConnection() { close(); }

void PipeConnection::send(std::string bytes) {
  {
    std::lock_guard lock(_state->mutex);
    if (_state->closed || !_state->writerRunning) return;
    _state->queue.push_back(std::move(bytes));
  }
  _state->changed.notify_all();
}

bool PipeConnection::close(std::function<void(bool workersEnded)> done) {
  {
    std::lock_guard lock(_state->mutex);
    if (_state->closed) return false;
    _state->closed = true;
  }
  _state->changed.notify_all();  // the writer's end mark
  _state->io->cancel();
  std::thread(
      [](std::shared_ptr<State> state, std::function<void(bool)> done) {
        bool ended;
        bool closeNow = false;
        {
          std::unique_lock lock(state->mutex);
          ended = state->changed.wait_for(lock, kHvCloseWaitLimit, [&] { return state->workersRunning == 0; });
          state->releaseHandle = true;
          if (ended && !state->handleClosed) {
            state->handleClosed = true;
            closeNow = true;
          }
        }
        if (!ended) {
          hvIpcTrace([&] { return "close[" + std::to_string(state->handle) + "]: I/O workers did not exit in time"; });
        }
        if (closeNow) state->io->closeHandle();
        if (done) done(ended);
      },
      _state, std::move(done))
      .detach();
  return true;
}

bool PipeConnection::waitUntilWritten(std::chrono::milliseconds limit) {
  std::unique_lock lock(_state->mutex);
  return _state->changed.wait_for(lock, limit, [&] {
    // True also when the writer has ended, so true does not prove that the messages went out.
    return !_state->writerRunning || (_state->queue.empty() && !_state->writing);
  });
}

void PipeConnection::cancelIo() { _state->io->cancel(); }

bool PipeConnection::closeAndWait() {
  auto promise = std::make_shared<std::promise<bool>>();
  std::future<bool> result = promise->get_future();
  // If another close came first, this returns true at once, even while that close is still waiting
  // for the workers.
  if (!close([promise](bool ended) { promise->set_value(ended); })) return true;
  return result.get();
}

bool PipeConnection::closed() const {
  std::lock_guard lock(_state->mutex);
  return _state->closed;
}

bool PipeConnection::handleClosed() const {
  std::lock_guard lock(_state->mutex);
  return _state->handleClosed;
}

}  // namespace app
