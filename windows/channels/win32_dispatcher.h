#pragma once
// A dispatcher on a message-only window of the platform thread: each task is
// queued under a mutex and announced by one private message; the window's
// procedure runs the queue on the platform thread. One window can carry
// several queues (lanes), each announced by a private message of its own.

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host_common/dispatcher.h"

namespace host {

class MessageWindowDispatcher : public Dispatcher {
 public:
  // Platform thread. The class is registered once per process.
  MessageWindowDispatcher(const wchar_t* className, UINT message);
  // One lane per message; Post and Flush are the first lane's.
  MessageWindowDispatcher(const wchar_t* className, const std::vector<UINT>& messages);
  // Destroys the window; tasks still queued are dropped without running.
  ~MessageWindowDispatcher() override;
  MessageWindowDispatcher(const MessageWindowDispatcher&) = delete;
  MessageWindowDispatcher& operator=(const MessageWindowDispatcher&) = delete;

  bool Post(std::function<void()> task) override;
  void Flush() override;
  // The lane of the index-th message (0 is this dispatcher itself).
  Dispatcher& Lane(size_t index);
  HWND window() const { return _window; }

 private:
  class Queue : public Dispatcher {
   public:
    Queue(MessageWindowDispatcher& owner, UINT message) : _owner(owner), _message(message) {}
    bool Post(std::function<void()> task) override;
    void Flush() override;
    UINT message() const { return _message; }

   private:
    MessageWindowDispatcher& _owner;
    UINT _message;
    std::deque<std::pair<uint64_t, std::function<void()>>> _queue;  // under the owner's mutex
    uint64_t _nextId = 0;
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND _window = nullptr;
  std::mutex _mutex;
  std::vector<std::unique_ptr<Queue>> _lanes;
};

}  // namespace host
