#pragma once
// A file name in the folder of the running program (the tests and the test
// installer keep their files beside themselves).

#include <windows.h>

#include <string>

inline std::wstring besideExe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\') + 1) + name;
}
