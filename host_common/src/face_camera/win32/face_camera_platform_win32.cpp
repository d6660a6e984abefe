// The face camera's platform facts on Windows: the temporary folder
// (GetTempPathW, 260 characters), the local time (GetLocalTime), the thread
// id and the executable's folder (GetModuleFileNameW, 260 characters).
#include <windows.h>

#include "host_common/face_camera/face_camera_log.h"
#include "host_common/face_camera/models_folder.h"

namespace host {

std::optional<std::filesystem::path> FaceCameraTempFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  if (length < 1 || length > MAX_PATH - 1) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, length));
}

LocalTimeOfDay LocalTimeNow() {
  SYSTEMTIME time;
  GetLocalTime(&time);
  return {time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

unsigned long CurrentThreadNumber() { return GetCurrentThreadId(); }

std::filesystem::path ExecutableDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return ".";
  return ExecutableDirectoryOf(std::wstring(buffer, length));
}

}  // namespace host
