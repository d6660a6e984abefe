#pragma once
// Test support of the share intake: a temporary folder of the test's own,
// and the unique file names the system makes.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

// The name the system makes for a file when one is taken in `folder`:
// "name (2).ext", "name (3).ext", ...
inline std::filesystem::path UniqueIn(const std::filesystem::path& folder, const std::wstring& name) {
  namespace fs = std::filesystem;
  fs::path candidate = folder / name;
  for (int n = 2; fs::exists(candidate); ++n) {
    candidate = folder / (fs::path(name).stem().wstring() + L" (" + std::to_wstring(n) + L")" +
                          fs::path(name).extension().wstring());
  }
  return candidate;
}

// Points this process's temporary folder (TMP) at a fresh folder of its own
// for a test, and restores it afterwards: the share intake writes its trace
// log and per-share folders there.
class ShareTestTemp {
 public:
  explicit ShareTestTemp(const std::wstring& name) {
    wchar_t previous[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, previous);
    _previous = previous;
    path = std::filesystem::path(previous) / (name + L"_" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    SetEnvironmentVariableW(L"TMP", (path.wstring() + L"\\").c_str());
  }
  ~ShareTestTemp() {
    SetEnvironmentVariableW(L"TMP", _previous.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ShareTestTemp(const ShareTestTemp&) = delete;
  ShareTestTemp& operator=(const ShareTestTemp&) = delete;

  std::filesystem::path path;

 private:
  std::wstring _previous;
};
