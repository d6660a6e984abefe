#pragma once
// The engine's view controller for the Win32 cross-build: it runs the engine
// core on the Win32 task runner and shows a plain child window as its view.
// No application code is loaded in this build; the view paints a plain frame
// and reports each rendered frame to the engine. A Windows build with Qt uses
// the Qt view controller instead.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "engine/engine_core.h"
#include "engine/engine_project.h"
#include "win32_task_runner.h"

namespace engine {

// The view: a child window that fills its host's client area.
class Win32EngineView {
 public:
  Win32EngineView(int width, int height);
  ~Win32EngineView();
  Win32EngineView(const Win32EngineView&) = delete;
  Win32EngineView& operator=(const Win32EngineView&) = delete;

  HWND GetNativeWindow() const { return _window; }
  void setFrameSink(std::function<void()> sink) { _frameSink = std::move(sink); }
  // Paints one frame: on screen when the view is visible, else into a memory bitmap.
  void RenderFrame();
  void ReloadFont();
  int framesRendered() const { return _framesRendered; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint(HDC dc, const RECT& area) const;
  void FrameDone();

  HWND _window = nullptr;
  HFONT _font = nullptr;
  std::function<void()> _frameSink;
  int _framesRendered = 0;
};

class Win32ViewController {
 public:
  // Width and height are physical pixels. When the view cannot be created,
  // engine() and view() are null.
  Win32ViewController(int width, int height, const EngineProject& project);
  ~Win32ViewController();
  Win32ViewController(const Win32ViewController&) = delete;
  Win32ViewController& operator=(const Win32ViewController&) = delete;

  EngineCore* engine() { return _engine.get(); }
  Win32EngineView* view() { return _view.get(); }
  const EngineProject& project() const { return _project; }

  // Offers a top-level window message to the plug-ins' delegates; a value means handled.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ReloadSystemFonts();
  void SetNextFrameCallback(std::function<void()> callback);
  // Renders once after the message loop ran, also while the window is hidden,
  // so the first frame can be reported before the window is shown.
  void ForceRedraw();

  // The effective DPI of a monitor (96 when it cannot be read).
  static int GetDpiForMonitor(HMONITOR monitor);

 private:
  EngineProject _project;
  std::unique_ptr<Win32TaskRunner> _runner;
  std::unique_ptr<Win32EngineView> _view;
  std::unique_ptr<EngineCore> _engine;
};

}  // namespace engine
