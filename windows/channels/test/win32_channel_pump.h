#pragma once
// Drives a host channel from a test on the platform thread: this thread's
// window messages (the dispatcher windows) and the engine's queue.

#include <windows.h>

#include <functional>

#include "channel_testing/channel_harness.h"

namespace channel_testing {

// Runs this thread's window messages and the engine's queue until done.
inline void Pump(ChannelHarness& harness, const std::function<bool()>& done, int ms = 20000) {
  const DWORD deadline = GetTickCount() + ms;
  while (!done() && GetTickCount() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    harness.runner.RunPending();
    Sleep(5);
  }
}

inline Answer Call(ChannelHarness& harness, const char* channel, const char* method,
                   const engine::EncodableValue& arguments = engine::EncodableValue()) {
  Answer answer;
  harness.Send(channel, method, arguments, answer);
  Pump(harness, [&] { return answer.count > 0; });
  return answer;
}

}  // namespace channel_testing
