// The test installer: writes its command line and whether the handle named by
// --handle=<hex> is open in it to recorded.txt beside itself, waits until
// release.txt appears there, then writes ended.txt.
#include <windows.h>

#include <cwchar>
#include <string>

#include "beside_exe.h"

namespace {

void writeFile(const std::wstring& path, const std::wstring& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring record = GetCommandLineW();
  for (int i = 1; i < argc; ++i) {
    if (std::wcsncmp(argv[i], L"--handle=", 9) != 0) continue;
    const auto handle = reinterpret_cast<HANDLE>(std::wcstoull(argv[i] + 9, nullptr, 16));
    DWORD flags = 0;
    record += GetHandleInformation(handle, &flags) ? L"\nhandle:open" : L"\nhandle:closed";
  }
  record += GetConsoleWindow() ? L"\nconsole:yes" : L"\nconsole:no";
  // Written whole under another name first, so the test reads it complete.
  writeFile(besideExe(L"recorded.tmp"), record);
  MoveFileExW(besideExe(L"recorded.tmp").c_str(), besideExe(L"recorded.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  for (int i = 0; i < 400 && GetFileAttributesW(besideExe(L"release.txt").c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(25);
  writeFile(besideExe(L"ended.txt"), L"ended");
  return 0;
}
