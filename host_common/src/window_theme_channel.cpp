/*
 * Serves the window theme method channel: "setDark" hands its boolean argument to the window, and
 * every other method is answered as not implemented.
 */
#include "host_common/window_theme_channel.h"

namespace host {

WindowThemeChannel::WindowThemeChannel(engine::BinaryMessenger& messenger, WindowThemeHost& window)
    : _window(window), _channel(messenger, kWindowThemeChannel) {
  _channel.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

void WindowThemeChannel::HandleMethodCall(const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> result) {
  if (call.method != "setDark") {
    result->NotImplemented();
    return;
  }
  const bool* value = call.arguments.Get<bool>();
  // A null pointer from Get counts as false, and the call still reports success.
  _window.SetDarkOverride(value && *value);
  result->Success();
}

}  // namespace host
