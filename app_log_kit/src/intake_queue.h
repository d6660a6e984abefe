#pragma once
// A queue that many threads push to and one thread of its own takes in, in
// order. Pushing is a short locked append into a fixed-size chunk (chunks are
// recycled, so a steady flow allocates nothing); the intake thread is woken
// only when it sleeps, and once woken it lets a burst gather for 2 ms before
// taking it in. waitTakenIn() blocks until everything pushed before
// the call has been processed. Used by the application log only.

#include <chrono>
#include <memory>
#include <new>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace app {

// A run of queued items; the taken ones are handed over as a linked list.
// The first count slots hold items, built in place when pushed.
template <typename T>
struct IntakeChunk {
  static constexpr int kItems = 128;
  T& at(int i) { return *std::launder(reinterpret_cast<T*>(storage) + i); }
  void reset() {
    for (int i = 0; i < count; ++i) std::destroy_at(&at(i));
    count = 0;
  }
  alignas(T) unsigned char storage[kItems * sizeof(T)];
  int count = 0;
  IntakeChunk* next = nullptr;
};

template <typename T>
class IntakeQueue {
 public:
  using Chunk = IntakeChunk<T>;
  static constexpr int kChunkItems = Chunk::kItems;
  static constexpr std::chrono::milliseconds kGather{2};
  // process runs on the intake thread for each taken list of chunks, oldest
  // first; the items are reset afterwards. Beyond maxQueued waiting items a
  // pushing thread waits for the intake (the intake thread itself never does).
  // Up to spareChunks emptied chunks are kept for reuse. mayWait, asked only
  // when the queue is full, says false on a thread that must not wait for
  // room (one the intake itself may be waiting for).
  IntakeQueue(std::function<void(Chunk* first)> process, size_t maxQueued, int spareChunks,
              std::function<bool()> mayWait = {})
      : _process(std::move(process)), _mayWait(std::move(mayWait)), _maxQueued(maxQueued), _maxSpare(spareChunks) {
    _thread = std::thread([this] { run(); });
    _threadId = _thread.get_id();
  }

  ~IntakeQueue() {
    stop();
    freeList(_head);
    freeList(_spare);
  }

  // Takes in what is queued (and what that queues in turn), then ends the
  // intake thread. Items pushed later are dropped.
  void stop() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_all();
    _progress.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  IntakeQueue(const IntakeQueue&) = delete;
  IntakeQueue& operator=(const IntakeQueue&) = delete;

  bool onIntakeThread() const { return std::this_thread::get_id() == _threadId; }

  void push(T&& item) {
    bool wake = false;
    {
      std::unique_lock lock(_mutex);
      if (_waiting >= _maxQueued && !onIntakeThread() && (!_mayWait || _mayWait())) {
        ++_waiters;
        _wake.notify_one();  // ends a gathering
        _progress.wait(lock, [&] { return _waiting < _maxQueued || _stopping; });
        --_waiters;
      }
      if (!_tail || _tail->count == kChunkItems) {
        Chunk* chunk = _spare;
        if (chunk) {
          _spare = chunk->next;
          --_spareCount;
          chunk->next = nullptr;
        } else {
          chunk = new Chunk;
        }
        (_tail ? _tail->next : _head) = chunk;
        _tail = chunk;
      }
      new (&_tail->storage[_tail->count * sizeof(T)]) T(std::move(item));
      ++_tail->count;
      ++_waiting;
      ++_queued;
      wake = std::exchange(_sleeping, false);
    }
    if (wake) _wake.notify_one();
  }

  // Returns at once on the intake thread (what it runs is in order already).
  void waitTakenIn() {
    if (onIntakeThread()) return;
    std::unique_lock lock(_mutex);
    const unsigned long long target = _queued;
    if (_takenIn >= target || _stopped) return;
    ++_waiters;
    _wake.notify_one();  // ends a gathering
    _progress.wait(lock, [&] { return _takenIn >= target || _stopped; });
    --_waiters;
  }

 private:
  void run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      while (!_head && !_stopping) {
        _sleeping = true;
        _wake.wait(lock);
      }
      _sleeping = false;
      // A burst gathers for a moment before it is taken in: its pushers find
      // the thread awake and do not wake it item by item. Someone waiting
      // for the intake, a full chunk or the stop ends the gathering.
      if (!_stopping && !_waiters) {
        _wake.wait_for(lock, kGather, [&] { return _stopping || _waiters > 0 || _waiting >= size_t(kChunkItems); });
      }
      if (!_head) {  // stopping, and everything is taken in
        _stopped = true;
        _progress.notify_all();
        return;
      }
      Chunk* first = std::exchange(_head, nullptr);
      _tail = nullptr;
      const size_t count = std::exchange(_waiting, 0);
      lock.unlock();
      _process(first);
      for (Chunk* c = first; c; c = c->next) c->reset();
      lock.lock();
      Chunk* rest = first;
      while (rest && _spareCount < _maxSpare) {
        Chunk* c = std::exchange(rest, rest->next);
        c->next = std::exchange(_spare, c);
        ++_spareCount;
      }
      _takenIn += count;
      if (_waiters) _progress.notify_all();
      if (rest) {
        lock.unlock();
        freeList(rest);
        lock.lock();
      }
    }
  }

  static void freeList(Chunk* c) {
    while (c) {
      c->reset();
      delete std::exchange(c, c->next);
    }
  }

  const std::function<void(Chunk*)> _process;
  const std::function<bool()> _mayWait;
  const size_t _maxQueued;
  const int _maxSpare;
  std::mutex _mutex;
  std::condition_variable _wake;      // the intake thread sleeps here
  std::condition_variable _progress;  // waitTakenIn() and a full queue wait here
  Chunk* _head = nullptr;
  Chunk* _tail = nullptr;
  Chunk* _spare = nullptr;
  int _spareCount = 0;
  size_t _waiting = 0;               // items queued and not yet taken
  unsigned long long _queued = 0;    // items pushed so far
  unsigned long long _takenIn = 0;   // items processed so far
  bool _sleeping = false;
  bool _stopping = false;
  bool _stopped = false;
  int _waiters = 0;
  std::thread _thread;
  std::thread::id _threadId;
};

}  // namespace app
