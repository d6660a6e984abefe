/*
 * Carries a share payload to another process's window in one WM_COPYDATA message and turns the
 * outcome into an exit code. The send blocks until the receiver replies or the wait ends, and
 * ReportShareHandOff then logs whatever was not accepted.
 */
#include "share_payload_handoff.h"

#include <cstdio>

namespace host {

ShareHandOff SendSharePayloadToInstance(HWND window, const std::string& payload) {
  COPYDATASTRUCT record{};
  record.dwData = kShareMediaCopyDataId;
  record.cbData = static_cast<DWORD>(payload.size());
  // The send is synchronous, so the caller's string outlives the receiver's use of it; the cast
  // only satisfies the non-const field.
  record.lpData = const_cast<char*>(payload.data());
  DWORD_PTR result = 0;
  // The word parameter carries the receiver's own handle: the sender has no window.
  if (!SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&record),
                           SMTO_ABORTIFHUNG, kShareHandOffTimeoutMs, &result)) {
    return ShareHandOff::notDelivered;
  }
  switch (static_cast<LRESULT>(result)) {
    case kShareHandOffAccepted: return ShareHandOff::accepted;
    case kShareHandOffRefused: return ShareHandOff::refused;
    // The default window procedure answers 0, so a completed send without an agreed code still
    // counts as undelivered.
    default: return ShareHandOff::notDelivered;
  }
}

int ReportShareHandOff(ShareHandOff result) {
  const char* line = nullptr;
  switch (result) {
    case ShareHandOff::accepted: return 0;
    case ShareHandOff::refused: line = "[Host] the running instance refused the share payload\n"; break;
    case ShareHandOff::notDelivered: line = "[Host] the share payload was not delivered to the running instance\n"; break;
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  OutputDebugStringA(line);
  return kShareNotTakenExitCode;
}

}  // namespace host
