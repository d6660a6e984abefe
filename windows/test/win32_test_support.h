#pragma once
// Message pumping for tests that drive real windows on the test's thread.

#include <windows.h>

#include <functional>

namespace host::test {

// Dispatches this thread's messages until the condition holds or the time is
// up; returns the condition's last value. A WM_QUIT sets *quit when given.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000, bool* quit = nullptr) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!condition()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return condition();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now > 50 ? 50 : deadline - now),
                              QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (quit) *quit = true;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace host::test
