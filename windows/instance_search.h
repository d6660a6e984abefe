#pragma once
// The single-instance search: another running instance of this program is a
// top-level window of the host's class whose process runs a program file of
// the same name (the folder does not matter).

#include <windows.h>

#include <optional>
#include <string>

namespace host {

// What the search learns about one top-level window, in the order it asks.
// An absent path means that it could not be read (or the process not opened).
struct InstanceFacts {
  std::wstring className;
  DWORD processId = 0;
  DWORD currentProcessId = 0;
  std::optional<std::wstring> imagePath;
  std::optional<std::wstring> modulePath;
};

// The class name, process and process id tests, which need no process handle.
bool IsInstanceWindowCandidate(const std::wstring& className, DWORD processId, DWORD currentProcessId);
// The whole rule: a candidate whose image and module file names are equal ignoring case.
bool InstanceMatches(const InstanceFacts& facts);

// EnumWindows callback; lparam points to the output window handle. Stores the
// first window of another instance and stops the enumeration.
BOOL CALLBACK FindOtherInstanceWindow(HWND window, LPARAM lparam);

// Restores the other instance's window as its placement says and brings it to the front.
void BringInstanceWindowToFront(HWND window);

}  // namespace host
