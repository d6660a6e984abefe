/*
 * Gives the banner chain callbacks through which it reads the running program, and feeds it events
 * in return: window focus, return to the foreground, messages read elsewhere and the pending
 * launch. The callbacks look up the navigator and the home on each call, so they answer with null,
 * nullopt or a default value while these do not exist. The event wiring is made only if
 * messagePush() gives a chain at installation, while the ports and the account follower are set up
 * regardless. Destroying the root view clears the ports.
 */
#include "app/message_push_host.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "app/desktop_glue.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "auth/auth_repository.h"
#include "state/app_controller/app_controller.h"
#include "state/message_push/message_push_registration.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/home/chat_pane.h"
#include "ui/home/home_screen.h"
#include "ui/lock/lock_state.h"
#include "ui/shell/shell_slots.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

home::HomeScreen* homeScreen() {
  kit::Navigator* nav = appNavigator().data();
  return nav ? nav->findChild<home::HomeScreen*>() : nullptr;
}

std::optional<QString> lifecycleName(kit::LifecycleState state) {
  switch (state) {
    case kit::LifecycleState::resumed: return QStringLiteral("resumed");
    case kit::LifecycleState::inactive: return QStringLiteral("inactive");
    case kit::LifecycleState::hidden: return QStringLiteral("hidden");
    case kit::LifecycleState::paused: return QStringLiteral("paused");
    case kit::LifecycleState::detached: return QStringLiteral("detached");
    // Unknown has no name, so the caller gets nullopt instead of a made-up state.
    case kit::LifecycleState::unknown: return std::nullopt;
  }
  // Reached only by a value outside the enumerators; the switch has no default so that a compiler
  // can warn about a new enumerator without a case.
  return std::nullopt;
}

// Opens the chat once the application is unlocked: in the wide layout's
// chat pane, else as a page. A chat already shown stays.
QCoro::Task<std::optional<ChatOpenOutcome>> openThroughHome(QString chatId) {
  auto unlocked = LockState::waitUntilAppUnlocked(L::get<Clock>(), [] { return appControllerProvider().state(); });
  co_await std::move(unlocked);
  // Looked up after the wait, not before it: the home may be created, replaced or destroyed while
  // the application is locked. Without a home the result is nullopt, which differs from any
  // outcome of an opened chat.
  home::HomeScreen* home = homeScreen();
  if (!home) co_return std::nullopt;
  co_return openChatDetailNow(home, chatId).outcome;
}

// Focus and restore make the window focused; blur and minimise unfocused.
class WindowFocusTracker : public QObject {
 public:
  explicit WindowFocusTracker(QWidget* window) : QObject(window), _window(window) {
    window->installEventFilter(this);
    // The filter sees only later events, so the state at construction is told once here.
    tell(window->isActiveWindow() && !window->isMinimized());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window) {
      switch (event->type()) {
        case QEvent::WindowActivate: tell(true); break;
        case QEvent::WindowDeactivate: tell(false); break;
        case QEvent::WindowStateChange:
          // A minimised window counts as unfocused even if it is still the active one. A window
          // that is neither minimised nor active changes nothing here and keeps the value told
          // last.
          if (_window->isMinimized()) tell(false);
          else if (_window->isActiveWindow()) tell(true);
          break;
        default: break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Fetches the chain for each event, so an event without a chain is simply dropped.
  static void tell(bool focused) {
    if (PelMessagePushImpl* chain = messagePush()) chain->desktopWindowFocused.set(focused);
  }
  QWidget* _window;
};

}  // namespace

void bringMainWindowToFront() {
  if (QWidget* nav = appNavigator().data()) bringProgramWindowToFront(nav->window());
}

void installMessagePushHost(QWidget* rootView, AppController& controller) {
  QPointer<AppController> owner(&controller);
  // The controller is withheld while there is no navigator, even if the controller itself is
  // alive.
  MessagePushHost::controller = [owner]() -> AppController* { return appNavigator() ? owner.data() : nullptr; };
  MessagePushHost::openChatDetail = openThroughHome;
  MessagePushHost::chatPane = [] {
    MessageBanners::ChatPaneState pane;
    // Without a home the pane state keeps its default values.
    if (home::HomeScreen* home = homeScreen()) {
      pane.active = home->wideLayout() && home::ChatPane::isActive();
      pane.currentChatId = home->paneChatId();
      pane.detailShown = home::ChatPane::currentDetailArg.value().isValid();
    }
    return pane;
  };
  // Three answers: true when a route can be popped, false when the navigator is at its root,
  // nullopt when there is no navigator.
  MessagePushHost::rootCanPop = []() -> std::optional<bool> {
    kit::Navigator* nav = appNavigator().data();
    return nav ? std::optional<bool>(nav->canPop()) : std::nullopt;
  };
  MessagePushHost::homeChatsTabActive = [] { return home::HomeSlots::chatsTabShown; };
  MessagePushHost::lifecycleState = [] { return lifecycleName(kit::AppLifecycle::instance().state()); };
  MessagePushHost::bringWindowToFront = bringMainWindowToFront;
  QObject::connect(rootView, &QObject::destroyed, [] { MessagePushHost::clear(); });

  // The push dispatcher checks pushes against the account provider: it
  // follows the signed-in account of the published state (sign-out clears it).
  QObject::connect(&controller, &AppController::stateChanged, rootView, [owner] {
    if (!owner || !L::isRegistered<CurrentAccountProvider>()) return;
    const AppData& d = owner->data();
    // A signed-out state leaves the provider as it is. The two ids below are copied separately,
    // and an empty one keeps the earlier value: a state with an account id but no QR id updates
    // only the first.
    if (!d.isLoggedIn) return;
    CurrentAccountProvider& account = L::get<CurrentAccountProvider>();
    if (!d.accountId.isEmpty()) account.accountId = d.accountId;
    if (!d.accountQrId.isEmpty()) account.accountQrId = d.accountQrId;
  });

  PelMessagePushImpl* chain = messagePush();
  if (!chain) return;
  // The tracker becomes a child of the window, which deletes it, so no pointer is kept here.
  new WindowFocusTracker(rootView->window());
  // Banners of messages read elsewhere (the socket's read marks) are withdrawn.
  controller.setClearMessageNotifications([](const QString& chatId, const QSet<QString>& ids) {
    if (PelMessagePushImpl* c = messagePush()) fireAndForget(c->clearMessageNotifications(chatId, QStringList(ids.begin(), ids.end())),
                                                              QStringLiteral("PelMessagePush.clearMessageNotifications"));
  });
  // With the root view as context, the connection ends when the view is destroyed.
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, rootView, [](kit::LifecycleState state) {
    if (state != kit::LifecycleState::resumed) return;
    if (PelMessagePushImpl* c = messagePush()) c->onAppLifecycleResumed();
  });
  // After the root's first frame.
  QMetaObject::invokeMethod(rootView, [] {
    if (PelMessagePushImpl* c = messagePush()) c->consumePendingLaunch();
  }, Qt::QueuedConnection);
}

}  // namespace app
