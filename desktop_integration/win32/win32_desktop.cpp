/*
 * Performs the Windows side of the desktop integration: registry access, shell links, package
 * identity, the executable's path, the taskbar overlay and the notification-area icon. Text is
 * UTF-8 in the parameters and results and is converted to UTF-16 around the wide API calls. The
 * meaning of nullopt differs by direction: functions that read return it when there is nothing to
 * give, while those that write a link or set an icon return it for success and an error text
 * otherwise. NotifyIcon keeps state between calls, namely whether the shell has the icon and which
 * handle it must destroy.
 */
#include "desktop_integration/win32_desktop.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <iterator>

#include "win32_text.h"

namespace desktop {

namespace {

using host::Utf16ToUtf8;
using host::Utf8ToUtf16;

// A hive other than localMachine maps to the current user.
HKEY rootOf(RegistryHive hive) { return hive == RegistryHive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Closes the key when it goes out of scope.
struct OpenKey {
  HKEY key = nullptr;
  OpenKey(RegistryHive hive, const std::string& path) {
    // KEY_READ allows both querying values and enumerating subkeys. A missing key and a refused
    // one both end as null, which callers must test before use.
    if (RegOpenKeyExW(rootOf(hive), Utf8ToUtf16(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  }
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
  // A copy would close the same handle twice.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
};

// Initialises COM on this thread for one operation when it is not already.
struct ComScope {
  bool uninitialise = false;
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, which means COM was already initialised on this thread, is a success too and needs
    // its own CoUninitialize. When the thread already uses the other threading model the call
    // fails, and there is nothing to balance.
    uninitialise = SUCCEEDED(hr);
  }
  ~ComScope() {
    if (uninitialise) CoUninitialize();
  }
};

// Releases the interface it holds on destruction. Pass out() only while the pointer is null, since
// a reference it overwrites is not released.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

std::string hresultText(const char* step, HRESULT hr) {
  return std::string(step) + ": " + host::SystemMessage(static_cast<DWORD>(hr));
}

}  // namespace

std::optional<std::string> Win32RegistryReader::text(RegistryHive hive, const std::string& key, const std::string& name) const {
  OpenKey open(hive, key);
  if (!open.key) return std::nullopt;
  const std::wstring valueName = Utf8ToUtf16(name);
  DWORD type = 0;
  DWORD bytes = 0;
  // With no buffer, this call reports only the type and the size in bytes.
  if (RegQueryValueExW(open.key, valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One character more than reported, because registry strings may be stored without a terminator.
  // "Deny" stored with its null is 10 bytes: the buffer gets 6 characters, the second query
  // returns 10 bytes, the resize leaves 5 and the loop strips the null to leave 4.
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  // If the value has outgrown the buffer since the first query, this fails and the result is
  // nullopt.
  if (RegQueryValueExW(open.key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  buffer.resize(size / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  return Utf16ToUtf8(buffer);
}

std::optional<int64_t> Win32RegistryReader::integer(RegistryHive hive, const std::string& key, const std::string& name) const {
  OpenKey open(hive, key);
  if (!open.key) return std::nullopt;
  const std::wstring valueName = Utf8ToUtf16(name);
  DWORD type = 0;
  // Eight bytes hold the largest type accepted. Longer data makes the query fail, and shorter data
  // of another type falls through to the last return.
  unsigned char data[8] = {};
  DWORD size = sizeof(data);
  if (RegQueryValueExW(open.key, valueName.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD && size == 4) {
    DWORD value = 0;
    memcpy(&value, data, 4);
    // DWORD is unsigned, so 0xFFFFFFFF becomes 4294967295 and not -1.
    return static_cast<int64_t>(value);
  }
  if (type == REG_QWORD && size == 8) {
    int64_t value = 0;
    memcpy(&value, data, 8);
    return value;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> Win32RegistryReader::subkeys(RegistryHive hive, const std::string& key) const {
  OpenKey open(hive, key);
  if (!open.key) return std::nullopt;
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    // Registry key names have at most 255 characters, which leaves room for the terminator.
    wchar_t name[256];
    // Must be reset for each name, because the call overwrites it with the length it returned,
    // without the terminator.
    DWORD length = 256;
    const LONG status = RegEnumKeyExW(open.key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // An error midway drops the names gathered so far, so a partial list is not mistaken for a
    // complete one. A key without subkeys gives an empty list.
    if (status != ERROR_SUCCESS) return std::nullopt;
    names.push_back(Utf16ToUtf8(std::wstring(name, length)));
  }
  return names;
}

// Writes the entries in order and stops at the first failure; entries written before it stay in
// place.
bool writeCurrentUserTextEntries(const std::vector<RegistryTextEntry>& entries) {
  for (const RegistryTextEntry& entry : entries) {
    HKEY key = nullptr;
    // Opens the key if it exists and otherwise creates it, along with missing parents.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToUtf16(entry.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const std::wstring data = Utf8ToUtf16(entry.data);
    const std::wstring name = Utf8ToUtf16(entry.valueName);
    // A null name addresses the key's default value. The size counts the terminator, which REG_SZ
    // data should include: 4 characters are written as 10 bytes.
    const LONG status = RegSetValueExW(key, entry.valueName.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    // Closed before the status is checked, so the failure path releases the key too.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
  }
  return true;
}

std::optional<std::string> writeShellLink(const std::string& link, const std::string& target) {
  // Declared before the interface pointers on purpose: locals are destroyed in reverse order, so
  // the interfaces are released before COM is shut down.
  ComScope com;
  ComPtr<IShellLinkW> shellLink;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shellLink.out()));
  if (FAILED(hr)) return hresultText("CoCreateInstance(ShellLink)", hr);
  hr = shellLink->SetPath(Utf8ToUtf16(target).c_str());
  if (FAILED(hr)) return hresultText("IShellLinkW::SetPath", hr);
  ComPtr<IPersistFile> file;
  hr = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
  if (FAILED(hr)) return hresultText("QueryInterface(IPersistFile)", hr);
  hr = file->Save(Utf8ToUtf16(link).c_str(), TRUE);
  if (FAILED(hr)) return hresultText("IPersistFile::Save", hr);
  return std::nullopt;
}

std::optional<std::string> readShellLinkTarget(const std::string& link) {
  ComScope com;
  ComPtr<IShellLinkW> shellLink;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(shellLink.out())))) {
    return std::nullopt;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())))) return std::nullopt;
  if (FAILED(file->Load(Utf8ToUtf16(link).c_str(), STGM_READ))) return std::nullopt;
  wchar_t path[MAX_PATH * 4] = {};
  // SLGP_RAWPATH returns the path as stored, with environment variables unexpanded. The link is
  // not resolved, so the target need not exist. A link without a path succeeds and leaves the
  // zeroed buffer, giving an empty string.
  if (FAILED(shellLink->GetPath(path, static_cast<int>(std::size(path)), nullptr, SLGP_RAWPATH))) return std::nullopt;
  return Utf16ToUtf8(path);
}

std::optional<std::string> currentPackageFullName() {
  using Fn = LONG(WINAPI*)(UINT32*, PWSTR);
  // The function is looked up at run time because Windows versions before 8 lack it, and a direct
  // import would keep the program from loading there.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto call = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentPackageFullName")))
                     : nullptr;
  if (!call) return std::nullopt;
  wchar_t buffer[256] = {};
  UINT32 length = 256;
  // Also fails when the process has no package identity, so nullopt covers the unpackaged case.
  if (call(&length, buffer) != ERROR_SUCCESS) return std::nullopt;
  return Utf16ToUtf8(std::wstring(buffer));
}

std::string currentExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length is complete. A path
    // of 300 characters first returns 260, the buffer doubles to 520, and the next call returns
    // 300.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return Utf16ToUtf8(buffer);
}

std::optional<std::string> setTaskbarOverlayIcon(void* window, const std::string& icoPath,
                                                 const std::string& description) {
  ComScope com;
  ComPtr<ITaskbarList3> taskbar;
  HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(taskbar.out()));
  if (FAILED(hr)) return hresultText("CoCreateInstance(TaskbarList)", hr);
  // ITaskbarList requires this call before its other methods.
  hr = taskbar->HrInit();
  if (FAILED(hr)) return hresultText("ITaskbarList3::HrInit", hr);
  HICON icon = nullptr;
  // With an empty path the icon stays null, which removes the current overlay.
  if (!icoPath.empty()) {
    // The overlay is drawn at the small icon size.
    icon = static_cast<HICON>(LoadImageW(nullptr, Utf8ToUtf16(icoPath).c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
    if (!icon) return "LoadImageW(" + icoPath + "): " + host::SystemMessage(GetLastError());
  }
  hr = taskbar->SetOverlayIcon(static_cast<HWND>(window), icon, Utf8ToUtf16(description).c_str());
  // The taskbar keeps its own copy.
  if (icon) DestroyIcon(icon);
  if (FAILED(hr)) return hresultText("ITaskbarList3::SetOverlayIcon", hr);
  return std::nullopt;
}

NotifyIcon::NotifyIcon(void* window, unsigned id, unsigned callbackMessage)
    : _window(window), _id(id), _callbackMessage(callbackMessage) {}

NotifyIcon::~NotifyIcon() {
  // Takes the icon out of the shell before its handle is destroyed; an error text is dropped here.
  remove();
  if (_icon) DestroyIcon(static_cast<HICON>(_icon));
}

// Adds the icon the first time and updates it afterwards. If loading fails, the icon and tooltip
// already shown stay as they are.
std::optional<std::string> NotifyIcon::show(const std::string& icoPath, const std::string& tooltip) {
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, Utf8ToUtf16(icoPath).c_str(), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_LOADFROMFILE));
  if (!icon) return "LoadImageW(" + icoPath + "): " + host::SystemMessage(GetLastError());
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = static_cast<HWND>(_window);
  data.uID = _id;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = _callbackMessage;
  data.hIcon = icon;
  // Cut to leave one element free; the zeroed structure supplies the terminator that copy() does
  // not write.
  const std::wstring tip = Utf8ToUtf16(tooltip).substr(0, std::size(data.szTip) - 1);
  tip.copy(data.szTip, tip.size());
  if (!Shell_NotifyIconW(_added ? NIM_MODIFY : NIM_ADD, &data)) {
    // The new handle was not taken over, so it is freed here, while _icon and _added keep
    // describing the previous state.
    DestroyIcon(icon);
    return std::string(_added ? "Shell_NotifyIconW(NIM_MODIFY) failed" : "Shell_NotifyIconW(NIM_ADD) failed");
  }
  _added = true;
  // The previous handle is destroyed only after the shell has accepted the new one.
  if (_icon) DestroyIcon(static_cast<HICON>(_icon));
  _icon = icon;
  return std::nullopt;
}

std::optional<std::string> NotifyIcon::remove() {
  if (!_added) return std::nullopt;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = static_cast<HWND>(_window);
  data.uID = _id;
  // Cleared before the call, so even a failed delete makes the next show() add the icon anew. The
  // handle in _icon stays until that show() or the destructor.
  _added = false;
  if (!Shell_NotifyIconW(NIM_DELETE, &data)) return std::string("Shell_NotifyIconW(NIM_DELETE) failed");
  return std::nullopt;
}

}  // namespace desktop
