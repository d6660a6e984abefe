#pragma once
// The engine's platform task runner on Win32: tasks are queued and run by a
// message-only window on the thread that created the runner, so they run from
// that thread's message loop and never inside the poster's call.

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

#include "engine/task_runner.h"

namespace engine {

// The private message that asks the runner's window to run its queue.
inline constexpr UINT kRunTasksMessage = WM_APP + 1;

class Win32TaskRunner : public TaskRunner {
 public:
  Win32TaskRunner();
  ~Win32TaskRunner() override;
  Win32TaskRunner(const Win32TaskRunner&) = delete;
  Win32TaskRunner& operator=(const Win32TaskRunner&) = delete;

  void PostTask(Task task) override;
  bool RunsTasksOnCurrentThread() const override { return GetCurrentThreadId() == _threadId; }

  // Drops the queue and the window; tasks posted afterwards are discarded.
  void Shutdown();
  HWND window() const { return _window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void RunQueuedTasks();

  DWORD _threadId;
  HWND _window = nullptr;
  std::mutex _mutex;
  std::deque<Task> _tasks;
  bool _wakePosted = false;  // one wake message in flight at a time
  bool _shutDown = false;
  // Cleared by Shutdown; lets a running batch stop when one of its tasks ends the runner.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace engine
