// The file replace steps on Windows: FlushFileBuffers of the written file,
// then MoveFileExW with MOVEFILE_WRITE_THROUGH, which returns only once the
// replacing move is on disk, so the folder needs no flush of its own.

#include <windows.h>

#include <string>

#include "app_core_kit/file_replace.h"

namespace app {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
  return out;
}

int flushFile(const std::string& path) {
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return int(::GetLastError());
  const int error = ::FlushFileBuffers(file) ? 0 : int(::GetLastError());
  ::CloseHandle(file);
  return error;
}

int move(const std::string& from, const std::string& to) {
  const BOOL moved = ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  return moved ? 0 : int(::GetLastError());
}

// The write-through move has already reached the disk.
int flushFolder(const std::string&) { return 0; }

}  // namespace

FileReplaceSteps& fileReplaceSteps() {
  static FileReplaceSteps steps{flushFile, move, flushFolder};
  return steps;
}

std::string fileReplaceErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    out.assign(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), size, nullptr, nullptr);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  }
  if (text) ::LocalFree(text);
  return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace app
