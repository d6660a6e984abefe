#pragma once
// The banner chain in the service registry, each only when absent: the
// system's banner service, MessageBanners over it, PelMessagePushImpl and the
// push dispatcher as the NotificationService that SignalR hands pushes to.
//
// What the chain reads of the window and its screens comes through
// MessagePushHost, whose slots the application fills once its root view
// exists (and clears when it goes); until then the chain sees no root.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "domain/push/message_banners.h"
#include "state/message_push/pel_message_push_impl.h"

namespace app {

class AppController;

struct MessagePushHost {
  static inline std::function<AppController*()> controller;
  static inline std::function<QCoro::Task<std::optional<ChatOpenOutcome>>(QString chatId)> openChatDetail;
  static inline std::function<MessageBanners::ChatPaneState()> chatPane;
  static inline std::function<std::optional<bool>()> rootCanPop;
  static inline std::function<bool()> homeChatsTabActive;
  static inline std::function<std::optional<QString>()> lifecycleState;
  static inline std::function<void()> bringWindowToFront;
  static void clear();
};

void registerMessagePushServices();
// The registered banner chain, or none.
PelMessagePushImpl* messagePush();

}  // namespace app
