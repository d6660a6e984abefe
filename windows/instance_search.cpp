/*
 * Finds a window that belongs to another process of the same program and raises it.
 * FindOtherInstanceWindow runs the cheap class and process id tests first and opens the process
 * only for windows that pass. It then hands the collected facts to InstanceMatches for the full
 * decision. A fact that cannot be read counts as no match.
 */
#include "instance_search.h"

#include <shlwapi.h>
#include <wchar.h>

#include "win32_window.h"

namespace host {
namespace {

constexpr int kClassNameCapacity = 64;
constexpr DWORD kPathCapacity = MAX_PATH;

std::optional<std::wstring> ProcessImagePath(HANDLE process) {
  wchar_t path[kPathCapacity];
  // Holds the buffer's capacity going in and the path's length without the terminator coming out.
  DWORD length = kPathCapacity;
  if (!QueryFullProcessImageNameW(process, 0, path, &length)) return std::nullopt;
  return std::wstring(path, length);
}

std::optional<std::wstring> CurrentModulePath() {
  wchar_t path[kPathCapacity];
  DWORD length = GetModuleFileNameW(nullptr, path, kPathCapacity);
  // A path that does not fit is cut and reported with the full capacity as its length, so that
  // value is refused too.
  if (length == 0 || length >= kPathCapacity) return std::nullopt;
  return std::wstring(path, length);
}

}  // namespace

bool IsInstanceWindowCandidate(const std::wstring& className, DWORD processId, DWORD currentProcessId) {
  return className == kWindowClassName && processId != 0 && processId != currentProcessId;
}

bool InstanceMatches(const InstanceFacts& facts) {
  if (!IsInstanceWindowCandidate(facts.className, facts.processId, facts.currentProcessId)) return false;
  if (!facts.imagePath || !facts.modulePath) return false;
  // Only the last path component counts: "C:\A\App.exe" and "D:\B\app.EXE" match.
  return _wcsicmp(PathFindFileNameW(facts.imagePath->c_str()), PathFindFileNameW(facts.modulePath->c_str())) == 0;
}

BOOL CALLBACK FindOtherInstanceWindow(HWND window, LPARAM lparam) {
  InstanceFacts facts;
  wchar_t className[kClassNameCapacity];
  int length = GetClassNameW(window, className, kClassNameCapacity);
  facts.className.assign(className, length > 0 ? length : 0);
  GetWindowThreadProcessId(window, &facts.processId);
  facts.currentProcessId = GetCurrentProcessId();
  if (!IsInstanceWindowCandidate(facts.className, facts.processId, facts.currentProcessId)) return TRUE;

  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, facts.processId);
  // TRUE moves the enumeration on to the next window, so a process that cannot be opened is
  // skipped and does not end the search.
  if (!process) return TRUE;
  facts.imagePath = ProcessImagePath(process);
  CloseHandle(process);
  facts.modulePath = CurrentModulePath();
  if (!InstanceMatches(facts)) return TRUE;

  *reinterpret_cast<HWND*>(lparam) = window;
  return FALSE;
}

void BringInstanceWindowToFront(HWND window) {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the structure's length to be set before the call.
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  if (placement.showCmd == SW_SHOWMINIMIZED) {
    ShowWindow(window, SW_RESTORE);
  } else if (placement.showCmd == SW_SHOWMAXIMIZED) {
    ShowWindow(window, SW_MAXIMIZE);
  } else {
    ShowWindow(window, SW_SHOW);
  }
  // Windows limits which process may take the foreground. This runs in the newly started process,
  // on the window of the older one.
  SetForegroundWindow(window);
}

}  // namespace host
