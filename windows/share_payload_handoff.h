#pragma once
// The hand-off of a share payload from a second instance to the first: a
// copy-data message to the first instance's main window.

#include <windows.h>

#include <string>

#include "host_common/share_payload.h"

namespace host {

// How long a second instance waits for the first to take the payload.
inline constexpr UINT kShareHandOffTimeoutMs = 5000;

enum class ShareHandOff {
  accepted,      // the first instance took the payload
  refused,       // it answered, but would not take it
  notDelivered,  // no answer in time, or the window did not handle the message
};

// Sends the payload's UTF-8 bytes (no terminating zero) under
// kShareMediaCopyDataId. A hung or stuck first instance gives notDelivered
// after at most kShareHandOffTimeoutMs instead of blocking the second start
// for ever.
ShareHandOff SendSharePayloadToInstance(HWND window, const std::string& payload);

// The exit code of a second instance whose payload was not taken.
inline constexpr int kShareNotTakenExitCode = 2;
// Logs a payload that was not taken (a line on standard error and in the
// debugger output) and returns the second instance's exit code for it: 0
// when accepted, else kShareNotTakenExitCode.
int ReportShareHandOff(ShareHandOff result);

}  // namespace host
