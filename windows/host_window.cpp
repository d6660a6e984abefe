/*
 * Builds the engine view inside a native window and ties the lifetime of the channels to it.
 * OnCreate makes the view controller first, since the channels need its engine's messenger, and
 * teardown runs the other way round. Window messages go to the engine before the base class. The
 * window is shown from the next-frame callback, which also applies a title-bar choice that came in
 * earlier.
 */
#include "host_window.h"

#include <dwmapi.h>

#include "host_common/register_plugins.h"
#include "win32_face_camera_marshal.h"
#include "win32_poster_extractor.h"
#include "win32_store_backend.h"

namespace host {
namespace {

// The dark-mode attribute's number on Windows 10 builds before 20H1.
constexpr DWORD kImmersiveDarkModeAttributeLegacy = 19;
// With these flags SetWindowPos ignores its position, size and order arguments and only
// recalculates the frame.
constexpr UINT kFrameChangedOnly =
    SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
constexpr UINT kRedrawFrameNow = RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME;

}  // namespace

HostWindow::HostWindow(const engine::EngineProject& project) : _project(project) {}

HostWindow::~HostWindow() {
  // The window is destroyed while the members still exist. The resets after it keep the controller
  // last, because the channels use its engine's messenger.
  Destroy();
  _videoPoster.reset();
  _faceCamera.reset();
  _systemInfo.reset();
  _windowTheme.reset();
  _viewController.reset();
}

bool HostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;
  RECT frame = ClientRect();
  _viewController = std::make_unique<engine::Win32ViewController>(frame.right - frame.left,
                                                                   frame.bottom - frame.top, _project);
  // Returning false here leaves before any channel is made, so the members below may be null
  // during teardown.
  if (!_viewController->engine() || !_viewController->view()) return false;

  engine::EngineCore& engine = *_viewController->engine();
  RegisterPlugins(engine);
  EmbedContent(_viewController->view()->GetNativeWindow());

  InstallStoreUpdateChannel(engine.messenger(), Handle());
  _windowTheme = std::make_unique<WindowThemeChannel>(engine.messenger(), *this);
  _systemInfo = std::make_unique<Win32SystemInfoChannel>(engine.messenger(), Handle());
  // The old plug-in must be gone before the new one is constructed. Assignment alone would build
  // the new one first and have both alive for a moment.
  _faceCamera.reset();
  _faceCamera = std::make_unique<FaceCameraPlugin>(
      engine.GetRegistrarForPlugin(kFaceCameraChannel),
      ProgramFaceCameraEnvironment([] { return std::make_unique<Win32FaceCameraMarshal>(); }));
  _videoPoster = CreateVideoPosterChannel(engine.messenger());

  // The callback is set before ForceRedraw asks for a frame, so that frame finds it in place. It
  // captures this, which owns the controller that holds the callback.
  _viewController->SetNextFrameCallback([this] {
    Show();
    if (_darkOverride) ApplyTitleBarDark(*_darkOverride);
  });
  _viewController->ForceRedraw();
  return true;
}

void HostWindow::OnDestroy() {
  _faceCamera.reset();
  _videoPoster.reset();
  // The channels unregister themselves from the engine's messenger, so they
  // go while the engine still exists.
  _systemInfo.reset();
  _windowTheme.reset();
  if (_viewController) {
    // Hiding comes first, so the window is not seen without its content while the engine shuts
    // down.
    if (Handle()) ShowWindow(Handle(), SW_HIDE);
    _viewController.reset();
  }
  Win32Window::OnDestroy();
}

LRESULT HostWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (_viewController) {
    // A result from the engine ends the handling: neither the font reload nor the base class sees
    // that message.
    if (auto result = _viewController->HandleTopLevelWindowProc(window, message, wparam, lparam)) return *result;
  }
  if (message == WM_FONTCHANGE && _viewController) _viewController->ReloadSystemFonts();
  return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void HostWindow::SetDarkOverride(bool dark) {
  // The choice is stored even when there is no window yet, as ApplyTitleBarDark then returns
  // without effect and the first-frame callback applies it.
  _darkOverride = dark;
  ApplyTitleBarDark(dark);
}

void HostWindow::ApplyTitleBarDark(bool dark) {
  HWND window = Handle();
  if (!window) return;
  BOOL value = dark ? TRUE : FALSE;
  // Both attribute numbers are set because the right one depends on the Windows build. The results
  // are ignored, since a build may reject the number it does not know.
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &value, sizeof(value));
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttributeLegacy, &value, sizeof(value));
  SetWindowPos(window, nullptr, 0, 0, 0, 0, kFrameChangedOnly);
  // Redraws the frame at once, so the new title-bar colour does not wait for the next activation
  // or resize.
  RedrawWindow(window, nullptr, nullptr, kRedrawFrameNow);
}

}  // namespace host
