#pragma once
// The store update service on Windows. The package identity is read with
// GetCurrentPackageId. The Store itself (Windows.Services.Store.StoreContext)
// is a Windows Runtime API that this tool chain has no headers for: the
// channel is written against StoreBackend, and this build answers every
// Store query with "check_failed" until a Windows Runtime implementation of
// QueryUpdates and StartInstall is plugged in.

#include <windows.h>

#include "host_common/store_update_channel.h"

namespace host {

class Win32StoreBackend : public StoreBackend {
 public:
  explicit Win32StoreBackend(HWND mainWindow) : _mainWindow(mainWindow) {}
  std::optional<PackageVersion> CurrentVersion(std::string& error) override;
  bool QueryUpdates(QueryDone done, std::string& error) override;
  bool StartInstall(const OfferedUpdates& updates, std::string& error) override;

 private:
  HWND _mainWindow;  // owner of the Store's own dialogs
};

// The channel "app_ui_kit/store_update" of one engine, with its own dispatcher
// window of the class "AppUiKitStoreUpdateDispatcher" (message 0x805A).
std::unique_ptr<StoreUpdateChannel> CreateStoreUpdateChannel(engine::BinaryMessenger& messenger, HWND mainWindow);

}  // namespace host
