#pragma once
// The link's trace: with HV_IPC_TRACE=1 in the environment (read once per
// thread, at its first trace) each line goes to the debug console with the
// prefix "[hv_ipc] "; otherwise a trace costs one flag test. Never written to
// the application log.

#include <string>
#include <string_view>

namespace app {

bool hvIpcTraceOn();
void hvIpcTraceLine(std::string_view line);

// Builds the text only when tracing is on.
template <typename MakeText>
void hvIpcTrace(MakeText&& makeText) {
  if (hvIpcTraceOn()) hvIpcTraceLine(makeText());
}

}  // namespace app
