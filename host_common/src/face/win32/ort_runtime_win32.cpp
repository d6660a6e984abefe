// The Win32 host loads onnxruntime.dll from the program's folder on first use
// (and what the DLL imports from that folder) and takes the base table from
// its one export.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host_common/face/ort_handles.h"

namespace host {
namespace {

using GetApiBase = const OrtApiBase*(WINAPI*)();

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string Hex(DWORD code) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

const OrtApiBase* LoadFromProgramFolder(std::string* failure) {
  const std::wstring dll = ProgramFolder() + L"onnxruntime.dll";
  // Loaded by its full path, the DLL's own imports are looked up in the
  // program's folder first.
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) {
    *failure = "onnxruntime.dll could not be loaded: " + Hex(GetLastError());
    return nullptr;
  }
  auto get = reinterpret_cast<GetApiBase>(reinterpret_cast<void*>(GetProcAddress(module, "OrtGetApiBase")));
  if (!get) {
    *failure = "onnxruntime.dll has no OrtGetApiBase: " + Hex(GetLastError());
    return nullptr;
  }
  return get();
}

}  // namespace

const OrtApiBase& OrtRuntimeBase() { return OrtRuntimeBaseLoadedOnce(&LoadFromProgramFolder); }

}  // namespace host
