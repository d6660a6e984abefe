#pragma once
// The store update service on Windows: the running package's version
// (Package.Current) and the Store's update query and download-and-install
// request (Windows.Services.Store.StoreContext), reached through
// RoGetActivationFactory behind ActivationFactorySource so that tests can put
// a fake Store in its place. The Store context is made at the first query with
// the main window as the owner of the Store's own dialogs, and kept.

#include <windows.h>

#include <functional>
#include <mutex>

#include "host_common/store_update_channel.h"
#include "winrt_activation.h"

namespace winrt_store {
struct IStoreContext;
struct IInstallOperation;
}  // namespace winrt_store

namespace host {

class Win32StoreBackend : public StoreBackend {
 public:
  explicit Win32StoreBackend(HWND mainWindow, ActivationFactorySource factories = SystemActivationFactories());
  ~Win32StoreBackend() override;
  Win32StoreBackend(const Win32StoreBackend&) = delete;
  Win32StoreBackend& operator=(const Win32StoreBackend&) = delete;

  std::optional<PackageVersion> CurrentVersion(std::string& error) override;
  bool QueryUpdates(QueryDone done, std::string& error) override;
  bool StartInstall(const OfferedUpdates& updates, std::string& error) override;

 private:
  // The kept Store context (made and initialised with the main window at first use).
  HRESULT StoreContext(winrt_store::IStoreContext** context);

  HWND _mainWindow;  // owner of the Store's own dialogs
  ActivationFactorySource _factories;
  winrt_store::IStoreContext* _context = nullptr;
  // The last download-and-install request; replaced by the next one.
  winrt_store::IInstallOperation* _install = nullptr;
};

// The process's one channel "app_ui_kit/store_update", created by the first
// call on the engine's messenger with its own dispatcher window of the class
// "AppUiKitStoreUpdateDispatcher" (message 0x805A), and never destroyed (a
// reply that arrives after its engine is gone is dropped by the messenger).
// Later calls leave it as it is. Returns the channel.
StoreUpdateChannel& InstallStoreUpdateChannel(engine::BinaryMessenger& messenger, HWND mainWindow,
                                              ActivationFactorySource factories = SystemActivationFactories());
// The channel when installed, else null.
StoreUpdateChannel* InstalledStoreUpdateChannel();

}  // namespace host
