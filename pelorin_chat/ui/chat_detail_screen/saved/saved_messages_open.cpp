/*
 * Opens the saved-messages screen for one chat, waits until its route closes and then awaits the
 * jump to the message picked there, if there is one. The picked message comes back through a slot
 * shared with the screen's callback, not through the route's result. The delete question used by
 * that screen is built here too.
 */
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"

// The sheets of the saved-messages screen, apart from the bubbles' rich text.
namespace app {

kit::Route* openSavedDeleteQuestion(QWidget* context, bool one) {
  const AppLocalizations t = textsFor(context);
  return kit::openYesNoSheet(context, t.yes(), t.no(), one ? t.deleteMessageQuestion() : t.deleteMessagesQuestion(),
                             QString(), kit::Icon::infoOutline, QColor::fromRgba(0xFFDE3B3B));
}

QCoro::Task<> openSavedMessages(OpenSavedMessages r) {
  if (!r.context || !r.app || !r.clock) co_return;
  const AppData& data = r.app->data();
  // A chat missing from the state still opens the screen, with an empty title and icon and as a
  // chat that isn't multi-user.
  std::optional<Chat> chat;
  for (const Chat& c : data.chats) {
    if (c->id == r.chatId) {
      chat = c;
      break;
    }
  }
  SavedMessagesArgs args;
  args.kind = r.kind;
  args.chatId = r.chatId;
  args.chatTitle = chat ? (*chat)->title : QString();
  args.chatIconUrl = chat ? (*chat)->iconUrl : QString();
  const ChatType type = chat ? (*chat)->type : ChatType::unknown;
  args.isMultiUser = chat && (type == ChatType::privateGroup || type == ChatType::publicGroup ||
                              type == ChatType::privateChannel || type == ChatType::publicChannel ||
                              type == ChatType::service);
  args.onForward = r.onForward;
  // Shared between the callback and this coroutine; it stays empty when the screen closes without
  // "Go to message".
  auto chosen = std::make_shared<std::optional<ChatMessage>>();
  args.onChosen = [chosen](const ChatMessage& m) { *chosen = m; };
  AppController* app = r.app;
  Clock* clock = r.clock;
  HvService* hv = r.hv;
  kit::Route* route = kit::openAppScreen(r.context, [args, app, clock, hv](QWidget* parent) {
    return new SavedMessagesScreen(args, *app, *clock, hv, parent);
  });
  if (!route) co_return;
  auto closing = kit::awaitRouteAs<QString>(route);
  co_await closing;
  // `stillShown` is asked only now, because the chat may have gone away during the wait; without
  // that callback there is no jump.
  if (!*chosen || !r.stillShown || !r.stillShown() || !r.jumpToMessage) co_return;
  const ChatMessage target = **chosen;
  auto jumping = r.jumpToMessage(target->id, target->sentAt);
  co_await jumping;
}

}  // namespace app
