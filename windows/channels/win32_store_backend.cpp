#include "win32_store_backend.h"

#include "win32_dispatcher.h"
#include "win32_text.h"

namespace host {
namespace {

constexpr UINT kStoreUpdateRunMessage = WM_APP + 0x5A;
constexpr uint32_t kNotAvailable = 0x80004001;  // E_NOTIMPL

// The package identity record that GetCurrentPackageId fills (kernel32,
// Windows 8 and later); looked up at run time so the program starts anywhere.
struct PackageIdRecord {
  UINT32 reserved;
  UINT32 processorArchitecture;
  UINT16 revision, build, minor, major;
  PWSTR name, publisher, resourceId, publisherId;
};
using GetCurrentPackageIdFn = LONG(WINAPI*)(UINT32* bufferLength, BYTE* buffer);

std::string StoreUnavailable() {
  return HresultText(kNotAvailable, "The Store context is not available in this build.");
}

}  // namespace

std::optional<PackageVersion> Win32StoreBackend::CurrentVersion(std::string& error) {
  auto getPackageId = reinterpret_cast<GetCurrentPackageIdFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentPackageId")));
  LONG status = APPMODEL_ERROR_NO_PACKAGE;
  std::vector<BYTE> buffer;
  if (getPackageId) {
    UINT32 length = 0;
    status = getPackageId(&length, nullptr);
    if (status == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(length);
      status = getPackageId(&length, buffer.data());
    }
  }
  if (status != ERROR_SUCCESS || buffer.size() < sizeof(PackageIdRecord)) {
    if (status == ERROR_SUCCESS) status = ERROR_INSUFFICIENT_BUFFER;
    error = HresultText(HRESULT_FROM_WIN32(static_cast<DWORD>(status)), SystemMessage(static_cast<DWORD>(status)));
    return std::nullopt;
  }
  const auto* id = reinterpret_cast<const PackageIdRecord*>(buffer.data());
  return PackageVersion{id->major, id->minor, id->build, id->revision};
}

bool Win32StoreBackend::QueryUpdates(QueryDone, std::string& error) {
  error = StoreUnavailable();
  return false;
}

bool Win32StoreBackend::StartInstall(const OfferedUpdates&, std::string& error) {
  error = StoreUnavailable();
  return false;
}

std::unique_ptr<StoreUpdateChannel> CreateStoreUpdateChannel(engine::BinaryMessenger& messenger, HWND mainWindow) {
  SetStoreUpdateLogSink([](const std::string& line) { OutputDebugStringA(line.c_str()); });
  return std::make_unique<StoreUpdateChannel>(
      messenger, std::make_unique<Win32StoreBackend>(mainWindow),
      std::make_unique<MessageWindowDispatcher>(L"AppUiKitStoreUpdateDispatcher", kStoreUpdateRunMessage));
}

}  // namespace host
