#pragma once
// Points this process's temporary folder (TMP) at a fresh folder of its own
// for a test, and restores it afterwards: the share intake writes its trace
// log and per-share folders there.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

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
