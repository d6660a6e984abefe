#pragma once
// The work behind the start-up steps' names in this program. Steps whose
// subsystem this build does not have log that once and do nothing.

#include <functional>

#include "app/startup.h"

namespace app {

struct StartupHooks {
  // The start-up body's last step: shows the bootstrap view.
  std::function<void()> runApp;
  // Finishes a PIN wipe that an earlier run left marked.
  std::function<QCoro::Task<>()> finishPendingPinWipe;
  // The main window's saved bounds, before the first frame; the URL scheme.
  std::function<QCoro::Task<>()> initDesktopWindowState;
  std::function<QCoro::Task<>()> registerWindowsUrlScheme;
  // The tray switch, read before the root view exists.
  std::function<QCoro::Task<>()> loadDesktopTraySettings;
  // Registers the calls subsystem once the registry is configured.
  std::function<void()> registerCallServices;
  // The handler of the host's channel "pelorin_chat/voip_push".
  std::function<void()> installVoipPushHandler;
  // The message banners' start, after the push provider's.
  std::function<QCoro::Task<>()> initMessagePush;
};

class NotificationService;

// The push start: the dispatcher's platform push provider, then the message
// banners. Failures are printed with their stack and the start goes on.
QCoro::Task<> startPushMessaging(NotificationService* service, std::function<QCoro::Task<>()> initMessagePush);

StartupDispatcher appStartupDispatcher(StartupHooks hooks);

}  // namespace app
