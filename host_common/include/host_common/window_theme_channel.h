#pragma once
// "pelorin/window_theme": the application's choice of a dark or light title bar.

#include <memory>

#include "engine/method_channel.h"

namespace host {

inline constexpr char kWindowThemeChannel[] = "pelorin/window_theme";

// What the channel needs of the main window.
class WindowThemeHost {
 public:
  virtual ~WindowThemeHost() = default;
  // Records the choice as the window's dark override and applies it at once
  // (also applied again at the first frame).
  virtual void SetDarkOverride(bool dark) = 0;
};

class WindowThemeChannel {
 public:
  WindowThemeChannel(engine::BinaryMessenger& messenger, WindowThemeHost& window);
  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  WindowThemeHost& _window;
  engine::MethodChannel _channel;
};

}  // namespace host
