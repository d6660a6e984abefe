#include "share_payload_handoff.h"

namespace host {

LRESULT SendSharePayloadToInstance(HWND window, const std::string& payload) {
  COPYDATASTRUCT record{};
  record.dwData = kShareMediaCopyDataId;
  record.cbData = static_cast<DWORD>(payload.size());
  record.lpData = const_cast<char*>(payload.data());
  DWORD_PTR result = 0;
  // The word parameter carries the receiver's own handle: the sender has no window.
  if (!SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&record),
                           SMTO_ABORTIFHUNG, kShareHandOffTimeoutMs, &result)) {
    return 0;
  }
  return static_cast<LRESULT>(result);
}

}  // namespace host
