/*
 * Calls the shell, COM and packaging functions through pointers looked up at run time, so a
 * function absent from the system makes the caller return false or none. revealInExplorer ties the
 * parts together: it gathers the process facts, rewrites the path for a packaged application,
 * tries the select callback and falls back to opening the parent folder. The pointer table is
 * filled on first use and shared by the callers. Both shell calls hold a ComScope for their
 * duration. markFromInternet stands apart and uses only plain file calls.
 */
#include "win32_file_shell.h"

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cwctype>
#include <vector>

namespace win32shell {

namespace {

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
using SHParseDisplayNameFn = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, PIDLIST_ABSOLUTE*, SFGAOF, SFGAOF*);
using SHOpenFolderAndSelectItemsFn = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, UINT, PCUITEMID_CHILD_ARRAY, DWORD);
using ILFreeFn = void(WINAPI*)(PIDLIST_RELATIVE);
using GetCurrentPackageFamilyNameFn = LONG(WINAPI*)(UINT32*, PWSTR);

// Each pointer stays null when its library or export is not found, so test it before a call.
struct Bindings {
  CoInitializeExFn coInitializeEx = nullptr;
  CoUninitializeFn coUninitialize = nullptr;
  ShellExecuteWFn shellExecuteW = nullptr;
  SHParseDisplayNameFn shParseDisplayName = nullptr;
  SHOpenFolderAndSelectItemsFn shOpenFolderAndSelectItems = nullptr;
  ILFreeFn ilFree = nullptr;
  GetCurrentPackageFamilyNameFn getCurrentPackageFamilyName = nullptr;
};

// F must match the export's real signature and calling convention, as the cast checks neither. A
// null module gives a null pointer, so a library that failed to load needs no test of its own.
template <class F>
F bind(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

const Bindings& bindings() {
  // The function-local static is filled once, even when several threads arrive together, and is
  // read-only afterwards. The loaded libraries are not freed, which keeps the pointers valid until
  // the process ends.
  static const Bindings b = [] {
    Bindings out;
    const HMODULE ole32 = ::LoadLibraryW(L"ole32.dll");
    const HMODULE shell32 = ::LoadLibraryW(L"shell32.dll");
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    out.coInitializeEx = bind<CoInitializeExFn>(ole32, "CoInitializeEx");
    out.coUninitialize = bind<CoUninitializeFn>(ole32, "CoUninitialize");
    out.shellExecuteW = bind<ShellExecuteWFn>(shell32, "ShellExecuteW");
    out.shParseDisplayName = bind<SHParseDisplayNameFn>(shell32, "SHParseDisplayName");
    out.shOpenFolderAndSelectItems = bind<SHOpenFolderAndSelectItemsFn>(shell32, "SHOpenFolderAndSelectItems");
    out.ilFree = bind<ILFreeFn>(shell32, "ILFree");
    out.getCurrentPackageFamilyName = bind<GetCurrentPackageFamilyNameFn>(kernel32, "GetCurrentPackageFamilyName");
    return out;
  }();
  return b;
}

// COM for one call on this thread, apartment-threaded.
struct ComScope {
  // The failure value stands when CoInitializeEx is not bound, so the destructor then leaves COM
  // alone.
  HRESULT init = E_FAIL;
  ComScope() {
    if (bindings().coInitializeEx) init = bindings().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  ~ComScope() {
    // S_FALSE means that COM was already initialised on this thread, and it still needs its
    // matching CoUninitialize. A failure such as RPC_E_CHANGED_MODE took no reference and must not
    // be balanced.
    if ((init == S_OK || init == S_FALSE) && bindings().coUninitialize) bindings().coUninitialize();
  }
};

// Works one wchar_t at a time, so the length stays the same. windowsPathForExplorer relies on that
// when it uses a prefix's length to cut the path that was not lowered.
std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(std::towlower(c));
  return s;
}

std::optional<std::wstring> environment(const wchar_t* name) {
  // With no buffer the call returns the size including the terminator, while the second call
  // returns the length without it. For "C:\T" size is 5 and got is 4, and the resize drops the
  // spare character.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(got);
  return value;
}

}  // namespace

std::optional<std::wstring> currentPackageFamilyName() {
  const auto get = bindings().getCurrentPackageFamilyName;
  if (!get) return std::nullopt;
  UINT32 length = 0;
  // The first call only asks for the length, so ERROR_INSUFFICIENT_BUFFER is the expected answer
  // for a packaged process. An unpackaged one gets another code and yields none.
  if (get(&length, nullptr) != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::vector<wchar_t> name(length);
  if (get(&length, name.data()) != 0) return std::nullopt;
  // The reported length counts the terminator, so the string is built up to the null and not from
  // the vector's size.
  return std::wstring(name.data());
}

std::wstring windowsPathForExplorer(const std::wstring& path, const ExplorerPathFacts& facts) {
  std::wstring p = path;
  for (wchar_t& c : p) {
    if (c == L'/') c = L'\\';
  }
  if (!facts.familyName || !facts.appData || !facts.localAppData) return p;
  const std::wstring base = *facts.localAppData + L"\\Packages\\" + *facts.familyName + L"\\LocalCache";
  // Lowered copies serve the comparison only; the result is cut from p and keeps the caller's
  // letter case.
  const std::wstring lp = lower(p);
  std::wstring mapped;
  if (lp.rfind(lower(*facts.appData), 0) == 0) {
    mapped = base + L"\\Roaming" + p.substr(facts.appData->size());
  } else if (lp.rfind(lower(*facts.localAppData), 0) == 0) {
    mapped = base + L"\\Local" + p.substr(facts.localAppData->size());
  } else {
    return p;
  }
  // Without an exists function the mapping is not used. A file that was not redirected also keeps
  // its ordinary path.
  return facts.exists && facts.exists(mapped) ? mapped : p;
}

ExplorerPathFacts processExplorerPathFacts() {
  ExplorerPathFacts facts;
  facts.familyName = currentPackageFamilyName();
  facts.appData = environment(L"APPDATA");
  facts.localAppData = environment(L"LOCALAPPDATA");
  // The attributes can be read for folders as well as files, so both count as existing.
  facts.exists = [](const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; };
  return facts;
}

bool shellOpen(const std::wstring& target) {
  if (!bindings().shellExecuteW) return false;
  ComScope com;
  const HINSTANCE result = bindings().shellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a number dressed as a handle: values above 32 mean success, the others
  // are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool selectInExplorer(const std::wstring& path) {
  const Bindings& b = bindings();
  if (!b.shParseDisplayName || !b.shOpenFolderAndSelectItems || !b.ilFree) return false;
  ComScope com;
  PIDLIST_ABSOLUTE items = nullptr;
  SFGAOF attributes = 0;
  if (b.shParseDisplayName(path.c_str(), nullptr, &items, 0, &attributes) != S_OK || !items) return false;
  // With a count of zero the list names the item itself, and the shell opens its parent folder
  // with the item selected.
  const bool shown = b.shOpenFolderAndSelectItems(items, 0, nullptr, 0) == S_OK;
  // The caller owns the parsed item list, so it is freed whether or not the window was shown.
  b.ilFree(reinterpret_cast<PIDLIST_RELATIVE>(items));
  return shown;
}

void revealInExplorer(const std::wstring& path, const std::function<bool(const std::wstring&)>& select,
                      const std::function<bool(const std::wstring&)>& open) {
  const std::wstring mapped = windowsPathForExplorer(path, processExplorerPathFacts());
  if (select(mapped)) return;
  const size_t cut = mapped.find_last_of(L'\\');
  // The fallback cuts the mapped path, not the one passed in: "C:\a\b.txt" opens "C:\a". The
  // result of open is ignored.
  open(cut == std::wstring::npos ? mapped : mapped.substr(0, cut));
}

bool markFromInternet(const std::wstring& path) {
  // Windows drops the spaces and dots at the end of a file's name when it
  // creates the file, but not in front of a stream's name: the mark goes on
  // the file that was made.
  std::wstring file = path;
  const size_t nameStart = file.find_last_of(L"\\/") + 1;  // 0 when there is no separator
  while (file.size() > nameStart && (file.back() == L' ' || file.back() == L'.')) file.pop_back();
  // A name made only of spaces and dots leaves nothing to mark, as does a path that ends in a
  // separator.
  if (file.size() == nameStart) return false;
  // CREATE_ALWAYS replaces the content of an earlier mark instead of adding to it.
  const HANDLE stream = ::CreateFileW((file + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) return false;
  static const char kMark[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
  DWORD written = 0;
  // The size leaves out the literal's terminating null, which must not end up in the stream.
  const BOOL ok = ::WriteFile(stream, kMark, DWORD(sizeof(kMark) - 1), &written, nullptr);
  ::CloseHandle(stream);
  return ok && written == sizeof(kMark) - 1;
}

}  // namespace win32shell
