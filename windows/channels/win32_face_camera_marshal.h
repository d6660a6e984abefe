#pragma once
// The face camera's marshal on Windows: the message-only window
// "PelorinFaceCameraMarshalWindow" of the platform thread, whose message
// 0x8051 drains the events and 0x8052 the completions.

#include "host_common/face_camera/face_camera_core.h"
#include "win32_dispatcher.h"

namespace host {

inline constexpr wchar_t kFaceCameraMarshalClass[] = L"PelorinFaceCameraMarshalWindow";
inline constexpr UINT kFaceCameraEventsMessage = WM_APP + 0x51;       // 0x8051
inline constexpr UINT kFaceCameraCompletionsMessage = WM_APP + 0x52;  // 0x8052

class Win32FaceCameraMarshal : public FaceCameraMarshal {
 public:
  // Platform thread; without a window nothing is posted.
  Win32FaceCameraMarshal() : _window(kFaceCameraMarshalClass, {kFaceCameraEventsMessage, kFaceCameraCompletionsMessage}) {}
  Dispatcher& events() override { return _window.Lane(0); }
  Dispatcher& completions() override { return _window.Lane(1); }
  HWND window() const { return _window.window(); }

 private:
  MessageWindowDispatcher _window;
};

}  // namespace host
