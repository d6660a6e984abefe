/*
 * Creates a top-level window that hosts one child window as its content, and manages the window
 * class the objects share. Create passes the object's pointer to WindowProc, which stores it at
 * WM_NCCREATE and then forwards messages to MessageHandler until WM_NCDESTROY. Destroy runs both
 * when the owner asks for it and from WM_DESTROY, so OnDestroy can be called more than once for
 * one window. The count of live objects decides when the class and its icons may go.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "win32_view_controller.h"

namespace host {
namespace {

constexpr UINT kSizeWithoutZOrderOrActivation = SWP_NOZORDER | SWP_NOACTIVATE;

// Process-wide, touched only on the platform thread.
int liveWindowCount = 0;
bool classRegistered = false;
// The class's icons: loaded for each registration, destroyed once the class is gone.
HICON classIcon = nullptr;
HICON classSmallIcon = nullptr;

HICON LoadAppIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

void DestroyClassIcons() {
  if (classIcon) DestroyIcon(classIcon);
  if (classSmallIcon) DestroyIcon(classSmallIcon);
  classIcon = classSmallIcon = nullptr;
}

void RegisterWindowClass() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &Win32Window::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = classIcon = LoadAppIcon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = classSmallIcon = LoadAppIcon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClassName;
  // A class left registered keeps the icons it was registered with: these go.
  if (!RegisterClassExW(&windowClass)) DestroyClassIcons();
}

void EnableNonClientDpiScalingFor(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  // Looked up at run time because older Windows versions do not export it; there the step is
  // skipped.
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  FreeLibrary(user32);
}

}  // namespace

// The casts drop the fraction. At 144 DPI the scale is 1.5, so a size of 1280 by 720 becomes 1920
// by 1080; at 120 DPI an origin of 11 becomes 13, from 13.75.
WindowGeometry ScaleWindowGeometry(LogicalPoint origin, LogicalSize size, int dpi) {
  const double scale = dpi / 96.0;
  return {static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
          static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

void ApplySystemTitleBarTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD bytes = sizeof(lightTheme);
  // Without a readable value the title bar keeps the look it has; a value of 0 means dark.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &bytes) != ERROR_SUCCESS) {
    return;
  }
  BOOL dark = lightTheme == 0;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

Win32Window::Win32Window() { ++liveWindowCount; }

// The count drops before Destroy, so that the last object finds it at zero and can unregister the
// class. Virtual calls made from here no longer reach a derived class.
Win32Window::~Win32Window() {
  --liveWindowCount;
  Destroy();
}

bool Win32Window::Create(const wchar_t* title, LogicalPoint origin, LogicalSize size) {
  // An existing window goes first. This object still counts as live, so the class stays registered
  // here.
  Destroy();
  if (!classRegistered) {
    RegisterWindowClass();
    classRegistered = true;
  }
  // The origin is still in logical units here, as the monitor found from it provides the DPI to
  // scale by.
  HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  const WindowGeometry geometry =
      ScaleWindowGeometry(origin, size, engine::Win32ViewController::GetDpiForMonitor(monitor));
  HWND window = CreateWindowExW(0, kWindowClassName, title, WS_OVERLAPPEDWINDOW, geometry.x, geometry.y,
                                geometry.width, geometry.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplySystemTitleBarTheme(window);
  return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(_window, SW_SHOWNORMAL) != 0; }

// DestroyWindow sends WM_DESTROY before it returns, so the handler calls Destroy again inside this
// call. There _window is already null, which ends the recursion, and the class cannot be
// unregistered while its window exists; the outer call does that.
void Win32Window::Destroy() {
  OnDestroy();
  if (_window) {
    DestroyWindow(_window);
    _window = nullptr;
  }
  // The icons are the class's until it is unregistered; a class that could
  // not be unregistered stays registered with them.
  if (liveWindowCount == 0 && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr))) {
    DestroyClassIcons();
    classRegistered = false;
  }
}

void Win32Window::EmbedContent(HWND content) {
  _content = content;
  SetParent(content, _window);
  RECT frame = ClientRect();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(_content);
}

RECT Win32Window::ClientRect() const {
  RECT frame{};
  GetClientRect(_window, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingFor(window);
    // Set here because messages that arrive before CreateWindowExW returns would otherwise find a
    // null _window.
    self->_window = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->MessageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared first, so the Destroy below does not call DestroyWindow on a window already being
      // destroyed.
      _window = nullptr;
      Destroy();
      if (_quitWhenClosed) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The system suggests a rectangle scaled for the new DPI. Resizing to it brings a WM_SIZE,
      // which fits the content.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, kSizeWithoutZOrderOrActivation);
      return 0;
    }
    case WM_SIZE:
      if (_content) {
        RECT frame = ClientRect();
        MoveWindow(_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (_content) SetFocus(_content);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTitleBarTheme(window);
      return 0;
    case WM_NCDESTROY:
      // Nothing reaches this object after its window is gone.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    default:
      // The window argument, not the stored handle: it stays valid for the
      // messages that follow WM_DESTROY.
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace host
