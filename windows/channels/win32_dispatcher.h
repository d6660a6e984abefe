#pragma once
// A dispatcher on a message-only window of the platform thread: each task is
// queued under a mutex and announced by one private message; the window's
// procedure runs the queue on the platform thread.

#include <windows.h>

#include <deque>
#include <mutex>

#include "host_common/dispatcher.h"

namespace host {

class MessageWindowDispatcher : public Dispatcher {
 public:
  // Platform thread. The class is registered once per process.
  MessageWindowDispatcher(const wchar_t* className, UINT message);
  // Destroys the window; tasks still queued are dropped without running.
  ~MessageWindowDispatcher() override;
  MessageWindowDispatcher(const MessageWindowDispatcher&) = delete;
  MessageWindowDispatcher& operator=(const MessageWindowDispatcher&) = delete;

  bool Post(std::function<void()> task) override;
  void Flush() override;
  HWND window() const { return _window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  UINT _message;
  HWND _window = nullptr;
  std::mutex _mutex;
  std::deque<std::pair<uint64_t, std::function<void()>>> _queue;
  uint64_t _nextId = 0;
};

}  // namespace host
