#pragma once
// Chat screen ports that do nothing of their own, for the benchmark and the
// end-to-end tests: no banners, a never-linked companion, switches and
// notifiers that nobody changes, the room join handed to the caller. Counts
// the listeners a screen has on them.
#include <QObject>
#include <functional>

#include "domain/hv/hv_service.h"
#include "domain/push/pel_message_push.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app::test {

class SilentPush : public PelMessagePush {
 public:
  void registerForegroundChat(const QString&) override {}
  void unregisterForegroundChat(const QString&) override {}
  QCoro::Task<> clearChatNotifications(QString) override { co_return; }
};

// QObject::receivers is protected; this reads it for the listener counts.
struct SignalReceivers : QObject {
  static int of(const QObject* object, const char* signal) {
    return static_cast<const SignalReceivers*>(object)->receivers(signal);
  }
};

struct QuietPorts {
  SilentPush push;
  UnlinkedHvService hv;
  AppLifecycleEvents lifecycle;
  Observable<int> appMenu{0};
  Observable<std::optional<QString>> hvOffer{std::nullopt};
  Observable<bool> systemMenuButton{false};
  Observable<bool> geometryDebug{false};

  ChatScreenPorts ports(Clock& clock, std::function<void(const QString&)> joinChat) {
    ChatScreenPorts p;
    p.clock = &clock;
    p.push = &push;
    p.hv = &hv;
    p.lifecycle = &lifecycle;
    p.joinChat = std::move(joinChat);
    p.appMenuRequestNotifier = &appMenu;
    p.hvTryOfferNotifier = &hvOffer;
    p.composerSystemMenuButton = &systemMenuButton;
    p.composerGeometryDebug = &geometryDebug;
    p.keepHvModeAcrossChats = [] { return true; };
    p.clipboardHasImage = []() -> QCoro::Task<bool> { co_return false; };
    return p;
  }

  int listeners() const {
    return SignalReceivers::of(&hv, SIGNAL(changed())) + lifecycle.observerCount() +
           SignalReceivers::of(&lifecycle, SIGNAL(metricsChanged())) + push.pendingChatJumpNotifier.listenerCount() +
           push.desktopWindowFocused.listenerCount() + appMenu.listenerCount() + hvOffer.listenerCount() +
           systemMenuButton.listenerCount() + geometryDebug.listenerCount();
  }
};

}  // namespace app::test
