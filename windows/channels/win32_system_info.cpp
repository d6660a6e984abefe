#include "win32_system_info.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include "win32_text.h"

namespace host {

bool RevealInExplorer(const std::wstring& path) {
  PIDLIST_ABSOLUTE items = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &items, 0, nullptr)) || !items) return false;
  HRESULT hr = SHOpenFolderAndSelectItems(items, 0, nullptr, 0);
  ILFree(items);
  return SUCCEEDED(hr);
}

HWND TrayMenuWindow() {
  static HWND window = nullptr;
  if (!window) {
    window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  return window;
}

bool Win32SystemInfo::IsProcessRunning(const std::string& executableName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::wstring wanted = Utf8ToUtf16(executableName);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    found = _wcsicmp(entry.szExeFile, wanted.c_str()) == 0;
  }
  CloseHandle(snapshot);
  return found;
}

bool Win32SystemInfo::BringToFront() {
  ShowWindow(_mainWindow, IsIconic(_mainWindow) ? SW_RESTORE : SW_SHOW);
  const DWORD thisThread = GetCurrentThreadId();
  DWORD foregroundThread = 0;
  if (HWND foreground = GetForegroundWindow()) foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
  bool attached = false;
  if (foregroundThread != 0 && foregroundThread != thisThread) {
    attached = AttachThreadInput(foregroundThread, thisThread, TRUE) != FALSE;
  }
  SetWindowPos(_mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(_mainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(_mainWindow);
  SetActiveWindow(_mainWindow);
  if (attached) AttachThreadInput(foregroundThread, thisThread, FALSE);
  return GetForegroundWindow() == _mainWindow;
}

bool Win32SystemInfo::PrepareTrayMenu() {
  HWND tray = TrayMenuWindow();
  if (!tray) return false;
  if (SetForegroundWindow(tray)) return true;
  HWND foreground = GetForegroundWindow();
  if (!foreground) return false;
  const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
  const DWORD thisThread = GetCurrentThreadId();
  if (foregroundThread == 0 || foregroundThread == thisThread) return false;
  if (!AttachThreadInput(thisThread, foregroundThread, TRUE)) return false;
  const bool second = SetForegroundWindow(tray) != FALSE;
  AttachThreadInput(thisThread, foregroundThread, FALSE);
  return second;
}

void Win32SystemInfo::RevealInFolder(const std::string& utf8Path, std::function<void(bool)> done) {
  std::string path = utf8Path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  done(RevealInExplorer(Utf8ToUtf16(path)));
}

}  // namespace host
