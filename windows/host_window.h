#pragma once
// The host's main window: the engine view with the running engine, the
// plug-in registrations, the host's channels and the face camera plug-in.
// Hidden until the engine renders its first frame.

#include <memory>
#include <optional>

#include "engine/engine_project.h"
#include "host_common/face_camera_plugin.h"
#include "host_common/store_update_channel.h"
#include "host_common/video_poster_channel.h"
#include "host_common/window_theme_channel.h"
#include "win32_system_info.h"
#include "win32_view_controller.h"
#include "win32_window.h"

namespace host {

class HostWindow : public Win32Window, public WindowThemeHost {
 public:
  explicit HostWindow(const engine::EngineProject& project);
  ~HostWindow() override;

  // Applies a dark or light title bar chosen by the application.
  void ApplyTitleBarDark(bool dark);
  // The application's title-bar choice ("pelorin/window_theme"): kept as the
  // dark override, applied now and again at the first frame.
  void SetDarkOverride(bool dark) override;
  std::optional<bool> darkOverride() const { return _darkOverride; }

  engine::Win32ViewController* viewController() { return _viewController.get(); }

 protected:
  LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  engine::EngineProject _project;
  std::unique_ptr<engine::Win32ViewController> _viewController;
  std::unique_ptr<WindowThemeChannel> _windowTheme;
  std::unique_ptr<Win32SystemInfoChannel> _systemInfo;
  std::optional<bool> _darkOverride;
  std::unique_ptr<FaceCameraPlugin> _faceCamera;
  std::unique_ptr<VideoPosterChannel> _videoPoster;
};

}  // namespace host
