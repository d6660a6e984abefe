/*
 * Carries tasks from the posting threads to the creating thread through a locked queue and a wake
 * message. PostTask queues and posts, the window procedure receives the message, and
 * RunQueuedTasks takes the whole queue and runs it. Shutdown must run on the creating thread,
 * since only that thread can destroy the window.
 */
#include "win32_task_runner.h"

#include "win32_window_class.h"

namespace engine {
namespace {

constexpr wchar_t kTaskRunnerClassName[] = L"PELORIN_CHAT_TASK_RUNNER";

}  // namespace

Win32TaskRunner::Win32TaskRunner() : _threadId(GetCurrentThreadId()) {
  RegisterModuleWindowClass(kTaskRunnerClassName, &Win32TaskRunner::WindowProc);
  _window = CreateWindowExW(0, kTaskRunnerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (_window) SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32TaskRunner::~Win32TaskRunner() { Shutdown(); }

void Win32TaskRunner::Shutdown() {
  std::deque<Task> dropped;
  HWND window = nullptr;
  {
    std::lock_guard lock(_mutex);
    _shutDown = true;
    *_alive = false;
    dropped.swap(_tasks);
    window = _window;
    _window = nullptr;
  }
  if (window) {
    // Cleared first, so messages sent while the window is destroyed no longer reach the runner.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  // Dropped tasks are destroyed here, outside the lock.
}

void Win32TaskRunner::PostTask(Task task) {
  std::lock_guard lock(_mutex);
  if (_shutDown || !_window) return;
  _tasks.push_back(std::move(task));
  // A failed post leaves the flag false, so the next task tries again to wake the window.
  if (!_wakePosted) _wakePosted = PostMessageW(_window, kRunTasksMessage, 0, 0) != 0;
}

void Win32TaskRunner::RunQueuedTasks() {
  std::deque<Task> batch;
  // A copy of the pointer, since a task may destroy the runner and its members with it.
  std::shared_ptr<bool> alive = _alive;
  {
    std::lock_guard lock(_mutex);
    _wakePosted = false;
    batch.swap(_tasks);
  }
  // Tasks posted while this batch runs wait for the next wake message, so a
  // task that posts itself again cannot starve the window's other messages.
  for (Task& task : batch) {
    if (!*alive) return;
    if (task) task();
  }
}

LRESULT CALLBACK Win32TaskRunner::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasksMessage) {
    if (auto* runner = reinterpret_cast<Win32TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      runner->RunQueuedTasks();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace engine
