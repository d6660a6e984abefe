#include "win32_store_backend.h"

#include <objidl.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>

#include "host_common/win32_com_ref.h"
#include "win32_dispatcher.h"
#include "win32_text.h"
#include "winrt_completion.h"
#include "winrt_store_declarations.h"

namespace host {
namespace {

using namespace winrt_store;

constexpr UINT kStoreUpdateRunMessage = WM_APP + 0x5A;

std::string Failure(HRESULT code) { return HresultText(static_cast<uint32_t>(code), SystemMessage(static_cast<DWORD>(code))); }

// The version of a package's identity.
HRESULT VersionOf(IPackage* package, winrt_store::PackageVersion& version) {
  ComRef<IPackageId> id;
  HRESULT hr = package->get_Id(id.put());
  if (FAILED(hr)) return hr;
  if (!id.get()) return E_POINTER;
  return id->get_Version(&version);
}

// The versions of the offered updates, in list order.
HRESULT OfferedVersions(IStorePackageUpdateVectorView* list, std::vector<host::PackageVersion>& versions) {
  UINT32 size = 0;
  HRESULT hr = list->get_Size(&size);
  for (UINT32 i = 0; SUCCEEDED(hr) && i < size; ++i) {
    ComRef<IStorePackageUpdate> update;
    ComRef<IPackage> package;
    winrt_store::PackageVersion v{};
    hr = list->GetAt(i, update.put());
    if (SUCCEEDED(hr)) hr = update.get() ? update->get_Package(package.put()) : E_POINTER;
    if (SUCCEEDED(hr)) hr = package.get() ? VersionOf(package.get(), v) : E_POINTER;
    if (SUCCEEDED(hr)) versions.push_back({v.Major, v.Minor, v.Build, v.Revision});
  }
  return hr;
}

void OnUpdatesQueried(IUpdatesQueryOperation* operation, AsyncStatus status, const StoreBackend::QueryDone& done) {
  OfferedUpdates updates;
  std::string error;
  if (status == Completed) {
    ComRef<IStorePackageUpdateVectorView> list;
    HRESULT hr = operation->GetResults(list.put());
    if (SUCCEEDED(hr) && !list.get()) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = OfferedVersions(list.get(), updates.versions);
    if (SUCCEEDED(hr)) {
      IStorePackageUpdateVectorView* kept = list.Detach();
      updates.native = std::shared_ptr<void>(kept, [](void* p) { static_cast<IStorePackageUpdateVectorView*>(p)->Release(); });
    } else {
      updates.versions.clear();
      error = Failure(hr);
    }
  } else {
    error = "GetAppAndOptionalStorePackageUpdatesAsync status " + std::to_string(static_cast<int>(status));
  }
  done(std::move(updates), std::move(error));
}

void OnInstallCompleted(IInstallOperation* operation, AsyncStatus status) {
  ComRef<IStorePackageUpdateResult> result;
  StorePackageUpdateState state = StorePackageUpdatePending;
  HRESULT hr = operation->GetResults(result.put());
  if (SUCCEEDED(hr) && !result.get()) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = result->get_OverallState(&state);
  if (FAILED(hr)) {
    StoreUpdateLog("install failed: " + Failure(hr));
    return;
  }
  char line[128];
  std::snprintf(line, sizeof line, "install finished: status=%d state=%d", static_cast<int>(status),
                static_cast<int>(state));
  StoreUpdateLog(line);
}

template <typename Factory>
HRESULT GetFactory(const ActivationFactorySource& factories, const wchar_t* classId, const IID& iid, ComRef<Factory>& out) {
  HRESULT hr = factories(classId, iid, reinterpret_cast<void**>(out.put()));
  if (SUCCEEDED(hr) && !out.get()) hr = E_POINTER;
  return hr;
}

}  // namespace

Win32StoreBackend::Win32StoreBackend(HWND mainWindow, ActivationFactorySource factories)
    : _mainWindow(mainWindow), _factories(std::move(factories)) {}

Win32StoreBackend::~Win32StoreBackend() {
  if (_install) _install->Release();
  if (_context) _context->Release();
}

std::optional<PackageVersion> Win32StoreBackend::CurrentVersion(std::string& error) {
  ComRef<IPackageStatics> statics;
  ComRef<IPackage> package;
  winrt_store::PackageVersion v{};
  HRESULT hr = GetFactory(_factories, kPackageClass, IID_IPackageStatics, statics);
  if (SUCCEEDED(hr)) hr = statics->get_Current(package.put());
  if (SUCCEEDED(hr) && !package.get()) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = VersionOf(package.get(), v);
  if (FAILED(hr)) {
    error = Failure(hr);
    return std::nullopt;
  }
  return PackageVersion{v.Major, v.Minor, v.Build, v.Revision};
}

HRESULT Win32StoreBackend::StoreContext(IStoreContext** context) {
  if (!_context) {
    ComRef<IStoreContextStatics> statics;
    ComRef<IStoreContext> made;
    ComRef<IInitializeWithWindow> owner;
    HRESULT hr = GetFactory(_factories, kStoreContextClass, IID_IStoreContextStatics, statics);
    if (SUCCEEDED(hr)) hr = statics->GetDefault(made.put());
    if (SUCCEEDED(hr) && !made.get()) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IInitializeWithWindow, reinterpret_cast<void**>(owner.put()));
    if (SUCCEEDED(hr)) hr = owner->Initialize(_mainWindow);
    if (FAILED(hr)) return hr;
    _context = made.Detach();
  }
  *context = _context;
  return S_OK;
}

bool Win32StoreBackend::QueryUpdates(QueryDone done, std::string& error) {
  IStoreContext* context = nullptr;
  ComRef<IUpdatesQueryOperation> operation;
  HRESULT hr = StoreContext(&context);
  if (SUCCEEDED(hr)) hr = context->GetAppAndOptionalStorePackageUpdatesAsync(operation.put());
  if (SUCCEEDED(hr) && !operation.get()) hr = E_POINTER;
  if (FAILED(hr)) {
    error = Failure(hr);
    return false;
  }
  auto* handler = new Completion<IUpdatesQueryCompletedHandler, IUpdatesQueryOperation>(
      IID_IUpdatesQueryCompletedHandler,
      [done = std::move(done)](IUpdatesQueryOperation* op, AsyncStatus status) { OnUpdatesQueried(op, status, done); });
  hr = operation->put_Completed(handler);
  handler->Release();
  if (FAILED(hr)) {
    error = Failure(hr);
    return false;
  }
  return true;
}

bool Win32StoreBackend::StartInstall(const OfferedUpdates& updates, std::string& error) {
  IStoreContext* context = nullptr;
  ComRef<IStorePackageUpdateIterable> list;
  ComRef<IInstallOperation> operation;
  auto* offered = static_cast<IStorePackageUpdateVectorView*>(updates.native.get());
  HRESULT hr = offered ? StoreContext(&context) : E_POINTER;
  if (SUCCEEDED(hr)) hr = offered->QueryInterface(IID_IStorePackageUpdateIterable, reinterpret_cast<void**>(list.put()));
  if (SUCCEEDED(hr)) hr = context->RequestDownloadAndInstallStorePackageUpdatesAsync(list.get(), operation.put());
  if (SUCCEEDED(hr) && !operation.get()) hr = E_POINTER;
  if (FAILED(hr)) {
    error = Failure(hr);
    return false;
  }
  if (_install) _install->Release();
  _install = operation.Detach();
  auto* handler = new Completion<IInstallCompletedHandler, IInstallOperation>(IID_IInstallCompletedHandler,
                                                                             &OnInstallCompleted);
  hr = _install->put_Completed(handler);
  handler->Release();
  if (FAILED(hr)) {
    error = Failure(hr);
    return false;
  }
  return true;
}

namespace {
StoreUpdateChannel*& ChannelSlot() {
  static StoreUpdateChannel* channel = nullptr;
  return channel;
}
}  // namespace

StoreUpdateChannel& InstallStoreUpdateChannel(engine::BinaryMessenger& messenger, HWND mainWindow,
                                              ActivationFactorySource factories) {
  StoreUpdateChannel*& channel = ChannelSlot();
  if (!channel) {
    SetStoreUpdateLogSink([](const std::string& line) { OutputDebugStringA(line.c_str()); });
    channel = new StoreUpdateChannel(
        messenger, std::make_unique<Win32StoreBackend>(mainWindow, std::move(factories)),
        std::make_unique<MessageWindowDispatcher>(L"AppUiKitStoreUpdateDispatcher", kStoreUpdateRunMessage));
  }
  return *channel;
}

StoreUpdateChannel* InstalledStoreUpdateChannel() { return ChannelSlot(); }

}  // namespace host
