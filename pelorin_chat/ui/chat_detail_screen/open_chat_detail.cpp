/*
 * Decides where a chat is shown and builds its screen there. openChatDetailNow hands over to the
 * home's pane while that is active, and otherwise pushes a page on the root navigator. Both ways
 * build the screen through madeScreen, from the services kept in one static object, so
 * installChatOpenServices has to run before a chat can open. The waiting variant ends in the same
 * function once the lock is gone.
 */
#include "ui/chat_detail_screen/open_chat_detail.h"

#include "app_ui_kit/navigator.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/lock/lock_state.h"

namespace app {

namespace {

ChatOpenServices& services() {
  static ChatOpenServices s;
  return s;
}

bool isChatPage(const kit::Route* route) { return route && route->name == QLatin1String(kChatDetailRoute); }

ChatDetailScreen* madeScreen(const ChatDetailScreenArgs& args, QWidget* parent) {
  const ChatOpenServices& s = services();
  auto* screen = new ChatDetailScreen(args, *s.app, s.ports(), parent);
  // An empty chatClosed is not connected, since calling an empty std::function throws.
  if (s.chatClosed) QObject::connect(screen, &QObject::destroyed, s.chatClosed);
  return screen;
}

ChatOpenResult openInPane(QWidget* context, const QString& chatId, const QString& trimmed, ChatDetailScreenArgs args,
                          bool withSource) {
  const ChatOpenServices& s = services();
  // Read before openChat, which may change the pane's current id.
  const bool same = !withSource && home::ChatPane::currentChatId.value() == trimmed;
  ChatDetailScreen* screen = nullptr;
  // The builder captures locals by reference, so it has to run before openChat returns. If it is
  // not called, screen stays null and the result carries no screen.
  home::ChatPane::openChat(chatId, withSource, [&](QWidget* parent) -> QWidget* {
    screen = madeScreen(args, parent);
    return screen;
  });
  if (s.showChatsTab) s.showChatsTab();
  // Full-screen pages over the home close.
  if (kit::Navigator* root = kit::Navigator::rootOf(context)) root->popUntilFirst();
  return {same ? ChatOpenOutcome::samePane : ChatOpenOutcome::pane, screen};
}

}  // namespace

void installChatOpenServices(ChatOpenServices s) { services() = std::move(s); }

ChatOpenResult openChatDetailNow(QWidget* context, const QString& chatId, std::optional<ForwardSource> forwardSource,
                                 std::optional<ShareSource> shareSource, bool replaceTopRoute) {
  const ChatOpenServices& s = services();
  const QString trimmed = chatId.trimmed();
  // The default result is sameFullscreen with no screen, so a caller cannot tell these failures
  // from a chat that was already on top.
  if (!s.app || !s.ports || !context || trimmed.isEmpty()) return {};
  const bool withSource = forwardSource || shareSource;
  ChatDetailScreenArgs args{chatId, std::move(forwardSource), std::move(shareSource)};
  if (home::ChatPane::isActive()) return openInPane(context, chatId, trimmed, std::move(args), withSource);

  kit::Navigator* nav = kit::Navigator::rootOf(context);
  if (!nav) return {};
  kit::Route* top = nav->current();
  // The route keeps the id as given, so it is trimmed here too: a page opened for " 42 " matches a
  // request for "42". With a source a new page is made even then, because the source reaches a
  // screen only through its constructor arguments.
  if (!withSource && isChatPage(top) && top->arguments.toString().trimmed() == trimmed) return {};
  if (!withSource && !replaceTopRoute) {
    // Popping stops at the first page that is not a chat: from home, call, chat A, chat B it
    // removes B and A and leaves the call on top.
    if (s.callInProgress && s.callInProgress()) {
      while (nav->canPop() && isChatPage(nav->current())) nav->pop();
    } else {
      nav->popUntilFirst();
    }
  }
  // Taken before the push, which makes the new page the current one. The QPointer turns null if
  // the old route is destroyed in the meantime.
  QPointer<kit::Route> replaced = replaceTopRoute ? nav->current() : nullptr;
  ChatDetailScreen* screen = nullptr;
  auto* route = new kit::PageRoute([&](QWidget* parent) {
    screen = madeScreen(args, parent);
    return screen;
  });
  route->name = QLatin1String(kChatDetailRoute);
  route->arguments = chatId;
  nav->push(route);
  // In place of the top page: the one below the new page goes.
  if (replaced && replaced->navigator() == nav && nav->routes().size() > 1) nav->removeRoute(replaced);
  return {ChatOpenOutcome::pushed, screen};
}

ChatDetailScreen* openChatDetail(QWidget* context, const QString& chatId, std::optional<ForwardSource> forwardSource,
                                 std::optional<ShareSource> shareSource) {
  return openChatDetailNow(context, chatId, std::move(forwardSource), std::move(shareSource)).screen;
}

QCoro::Task<ChatOpenOutcome> openChatDetailWhenUnlocked(QPointer<QWidget> context, QString chatId, Clock& clock,
                                                       std::optional<ForwardSource> forwardSource,
                                                       std::optional<ShareSource> shareSource, bool replaceTopRoute) {
  AppController* app = services().app;
  if (!app) co_return ChatOpenOutcome::sameFullscreen;
  QPointer<AppController> owner(app);
  // The wait may outlast the controller, so the state is read through a guarded pointer, with the
  // initial state as the fallback.
  auto unlocked = LockState::waitUntilAppUnlocked(clock, [owner] { return owner ? owner->state() : AppState::initial(); });
  co_await std::move(unlocked);
  if (!context) co_return ChatOpenOutcome::sameFullscreen;
  const ChatOpenResult result = openChatDetailNow(context, chatId, std::move(forwardSource), std::move(shareSource), replaceTopRoute);
  co_return result.outcome;
}

}  // namespace app
