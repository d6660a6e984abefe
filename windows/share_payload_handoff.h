#pragma once
// The hand-off of a share payload from a second instance to the first: a
// copy-data message to the first instance's main window.

#include <windows.h>

#include <string>

#include "host_common/share_payload.h"

namespace host {

// How long a second instance waits for the first to take the payload.
inline constexpr UINT kShareHandOffTimeoutMs = 5000;

// Sends the payload's UTF-8 bytes (no terminating zero) under
// kShareMediaCopyDataId and returns the message result. A hung or stuck first
// instance gives 0 after at most kShareHandOffTimeoutMs instead of blocking
// the second start for ever.
LRESULT SendSharePayloadToInstance(HWND window, const std::string& payload);

}  // namespace host
