#pragma once
// A plain Win32 top-level window: class registration, DPI-scaled creation,
// the system title-bar theme, and one child content window that fills the
// client area.

#include <windows.h>

namespace host {

// One fixed class name shared by every instance of the program; the instance
// search compares it.
inline constexpr wchar_t kWindowClassName[] = L"PELORIN_CHAT_HOST_WINDOW";
inline constexpr int kAppIconResourceId = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE: a dark title bar when set.
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;

struct LogicalPoint {
  int x = 0;
  int y = 0;
};
struct LogicalSize {
  int width = 0;
  int height = 0;
};
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowGeometry&) const = default;
};

// Logical (96 dpi) origin and outer size scaled to a monitor's DPI, each value
// truncated toward zero.
WindowGeometry ScaleWindowGeometry(LogicalPoint origin, LogicalSize size, int dpi);

// Sets the title bar dark or light from the user's Windows app theme setting;
// does nothing when the setting cannot be read.
void ApplySystemTitleBarTheme(HWND window);

class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden. Origin and size are logical units; false when
  // the window cannot be created or OnCreate fails.
  bool Create(const wchar_t* title, LogicalPoint origin, LogicalSize size);
  bool Show();
  // Runs OnDestroy, destroys the window when it still exists, and unregisters
  // the class once no window object is left.
  void Destroy();
  void EmbedContent(HWND content);
  void SetQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }
  HWND Handle() const { return _window; }
  RECT ClientRect() const;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}

 private:
  bool _quitWhenClosed = false;
  HWND _window = nullptr;
  HWND _content = nullptr;
};

}  // namespace host
