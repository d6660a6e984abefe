#include "win32_dispatcher.h"

#include "win32_window_class.h"

namespace host {

MessageWindowDispatcher::MessageWindowDispatcher(const wchar_t* className, UINT message)
    : MessageWindowDispatcher(className, std::vector<UINT>{message}) {}

MessageWindowDispatcher::MessageWindowDispatcher(const wchar_t* className, const std::vector<UINT>& messages) {
  for (UINT message : messages) _lanes.push_back(std::make_unique<Queue>(*this, message));
  engine::RegisterModuleWindowClass(className, &WindowProc);
  _window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (_window) SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindowDispatcher::~MessageWindowDispatcher() {
  if (_window) {
    SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
    DestroyWindow(_window);
  }
}

bool MessageWindowDispatcher::Post(std::function<void()> task) { return _lanes.front()->Post(std::move(task)); }

void MessageWindowDispatcher::Flush() { _lanes.front()->Flush(); }

Dispatcher& MessageWindowDispatcher::Lane(size_t index) { return *_lanes.at(index); }

bool MessageWindowDispatcher::Queue::Post(std::function<void()> task) {
  uint64_t id;
  {
    std::lock_guard lock(_owner._mutex);
    if (!_owner._window) return false;
    id = ++_nextId;
    _queue.emplace_back(id, std::move(task));
  }
  if (PostMessageW(_owner._window, _message, 0, 0)) return true;
  // Not announced: take this task back out, so that it is never run. When it
  // is no longer queued, a flush for another task's message took it (it ran
  // or is running), so it was handed over after all.
  std::lock_guard lock(_owner._mutex);
  for (auto it = _queue.begin(); it != _queue.end(); ++it) {
    if (it->first == id) {
      _queue.erase(it);
      return false;
    }
  }
  return true;
}

void MessageWindowDispatcher::Queue::Flush() {
  std::deque<std::pair<uint64_t, std::function<void()>>> taken;
  {
    std::lock_guard lock(_owner._mutex);
    taken.swap(_queue);
  }
  for (auto& [id, task] : taken) task();  // never with the mutex held
}

LRESULT CALLBACK MessageWindowDispatcher::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MessageWindowDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    for (auto& lane : self->_lanes) {
      if (lane->message() == message) {
        lane->Flush();
        return 0;
      }
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace host
