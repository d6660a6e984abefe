#include "linkwell/linkwell_c_api.h"

#include "linkwell/linkwell.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>
#endif

extern "C" void LinkwellCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  linkwell::Linkwell::RegisterWithRegistrar(registrar);
}

#if defined(_WIN32)
namespace {

constexpr UINT kHandOffTimeoutMs = 5000;

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

}  // namespace

extern "C" void LinkwellHandOffToInstance(void* window) {
  const std::optional<std::string> link = linkwell::LinkOfArguments(CommandLineArguments());
  if (!link || !window) return;
  HWND target = static_cast<HWND>(window);
  COPYDATASTRUCT record{};
  record.dwData = linkwell::kDeepLinkCopyDataId;
  record.cbData = static_cast<DWORD>(link->size());
  record.lpData = const_cast<char*>(link->data());
  DWORD_PTR result = 0;
  // The word parameter carries the receiver's own handle: the sender has no window.
  SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(&record),
                      SMTO_ABORTIFHUNG, kHandOffTimeoutMs, &result);
}
#endif
