/*
 * Shows a plain child window as the engine's view and tells the engine after each painted frame. A
 * forced frame goes from ForceRedraw through the task runner to RenderFrame, which paints through
 * WM_PAINT or into a memory bitmap; both ways end in FrameDone, which calls the frame sink and so
 * the engine. The controller owns the runner, view and engine and builds them in that order. When
 * a window cannot be created, the engine stays null and the calls that need it have no effect.
 */
#include "win32_view_controller.h"

#include <shellscalingapi.h>

#include "win32_window_class.h"

namespace engine {
namespace {

constexpr wchar_t kViewClassName[] = L"PELORIN_CHAT_ENGINE_VIEW";

// The caller owns the font and must delete it. Null when the metrics cannot be read; Paint then
// uses the device context's own font.
HFONT CreateMessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

Win32EngineView::Win32EngineView(int width, int height) {
  RegisterModuleWindowClass(kViewClassName, &Win32EngineView::WindowProc, CS_HREDRAW | CS_VREDRAW,
                            LoadCursorW(nullptr, IDC_ARROW));
  // Created under the message-only parent; the host window takes it as its content.
  _window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                            HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Messages sent during CreateWindowExW arrive before this pointer is set, so WindowProc has to
  // accept a null view.
  if (_window) SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  _font = CreateMessageFont();
}

Win32EngineView::~Win32EngineView() {
  if (_window) {
    SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
    DestroyWindow(_window);
  }
  if (_font) DeleteObject(_font);
}

// The new font is made before the old one goes, so a failure keeps the current font.
void Win32EngineView::ReloadFont() {
  HFONT font = CreateMessageFont();
  if (!font) return;
  if (_font) DeleteObject(_font);
  _font = font;
  if (_window) InvalidateRect(_window, nullptr, TRUE);
}

void Win32EngineView::Paint(HDC dc, const RECT& area) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ previous = _font ? SelectObject(dc, _font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT text = area;
  DrawTextW(dc, L"Pelorin Chat", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // A font must not be deleted while selected into a device context, so the previous one goes back
  // in.
  if (previous) SelectObject(dc, previous);
}

void Win32EngineView::FrameDone() {
  ++_framesRendered;
  if (_frameSink) _frameSink();
}

void Win32EngineView::RenderFrame() {
  if (!_window) return;
  if (IsWindowVisible(_window)) {
    // Paints synchronously through WM_PAINT, which reports the frame.
    RedrawWindow(_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  RECT area{};
  GetClientRect(_window, &area);
  HDC screen = GetDC(_window);
  HDC memory = CreateCompatibleDC(screen);
  // A client area of 0 by 0 gives a 1 by 1 bitmap, so a hidden, empty view still paints and
  // reports its frame.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right > 0 ? area.right : 1, area.bottom > 0 ? area.bottom : 1);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  Paint(memory, area);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(_window, screen);
  FrameDone();
}

LRESULT CALLBACK Win32EngineView::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<Win32EngineView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area{};
      GetClientRect(window, &area);
      if (view) view->Paint(dc, area);
      EndPaint(window, &paint);
      // Reported after EndPaint, so the sink runs when the paint is finished.
      if (view) view->FrameDone();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_MOUSEACTIVATE:
      SetFocus(window);
      return MA_ACTIVATE;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

Win32ViewController::Win32ViewController(int width, int height, const EngineProject& project)
    : _project(project), _runner(std::make_unique<Win32TaskRunner>()) {
  // An early return leaves _view and _engine null, which the other methods test for.
  if (!_runner->window()) return;
  auto view = std::make_unique<Win32EngineView>(width, height);
  if (!view->GetNativeWindow()) return;
  _view = std::move(view);
  _engine = std::make_unique<EngineCore>(*_runner, _view->GetNativeWindow());
  _view->setFrameSink([this] {
    if (_engine) _engine->OnFrameRendered();
  });
}

Win32ViewController::~Win32ViewController() {
  // The sink calls into the engine, so it is removed before the engine goes.
  if (_view) _view->setFrameSink(nullptr);
  // Plug-ins and channels go first, then the queue they may have posted to, then the view.
  _engine.reset();
  _runner->Shutdown();
  _view.reset();
}

std::optional<LRESULT> Win32ViewController::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                     LPARAM lparam) {
  if (!_engine) return std::nullopt;
  auto result = _engine->HandleTopLevelWindowProc(WindowMessage{window, message, wparam, lparam});
  if (!result) return std::nullopt;
  return static_cast<LRESULT>(*result);
}

void Win32ViewController::ReloadSystemFonts() {
  if (_view) _view->ReloadFont();
}

void Win32ViewController::SetNextFrameCallback(std::function<void()> callback) {
  if (_engine) _engine->SetNextFrameCallback(std::move(callback));
}

void Win32ViewController::ForceRedraw() {
  if (!_view) return;
  // The runner is owned here and drops its queue first, so the task never outlives this.
  _runner->PostTask([this] {
    if (_view) _view->RenderFrame();
  });
}

int Win32ViewController::GetDpiForMonitor(HMONITOR monitor) {
  UINT dpiX = 0;
  UINT dpiY = 0;
  // The effective DPI follows the display scaling: 96 at 100 percent, 144 at 150 percent. The
  // fallback of 96 therefore means no scaling.
  if (monitor && ::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK && dpiX > 0) {
    return static_cast<int>(dpiX);
  }
  return 96;
}

}  // namespace engine
