/*
 * Reaction chips start work here in two ways. A tap hands a toggle to the app controller as a
 * detached coroutine, so no caller learns when it ends. A long press gathers the rows of one
 * symbol from the app data and opens a bottom sheet on them. The rows are a snapshot: reactions
 * arriving while the sheet is open do not change it.
 */
#include "ui/chat_detail_screen/actions/chat_reaction_chips.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

namespace {

// The ids are taken by value because the coroutine can still be suspended after the caller's
// references are gone. The controller is held weakly and checked before its one use.
QCoro::Task<> toggleChip(QPointer<AppController> app, QString chatId, QString messageId, QString symbol) {
  if (!app) co_return;
  auto toggling = app->toggleMessageReaction(chatId, messageId, symbol);
  co_await toggling;
}

}  // namespace

void toggleReactionUnwaited(AppController& app, const QString& chatId, const QString& messageId, const QString& emoji) {
  fireAndForget(toggleChip(&app, chatId, messageId, emoji), QStringLiteral("ChatDetail/toggleMessageReaction"));
}

ReactionUsersSheet chatReactionUsersSheet(const AppData& data, const QString& chatId, const ChatMessage& message,
                                          const QString& symbol, const QString& title,
                                          const std::function<std::optional<ResolvedMember>(const QString&)>& member,
                                          const QString& localeName) {
  ReactionUsersSheet sheet;
  sheet.title = title;
  sheet.symbol = symbol;
  QString chatTitle, chatIcon;
  // No break here: were an id listed twice, the last match would win.
  for (const Chat& c : data.chats)
    if ((*c).id == chatId) {
      chatTitle = (*c).title;
      chatIcon = (*c).iconUrl;
    }
  for (const MessageReaction& r : reactionsWithSymbol(message->reactions, symbol)) {
    ReactionUserRow row;
    row.userId = r.userId.trimmed();
    row.symbol = r.symbol;
    row.time = kit::formatChatListItemDateTime(r.createdAt.toQDateTime(), localeName);
    // The empty check keeps a reaction without a user id from matching an account whose own id is
    // still empty.
    if (!row.userId.isEmpty() && row.userId == data.accountQrId) {
      row.title = data.accountName;
      row.avatarUrl = data.accountAvatarUrl;
    } else {
      for (const PelorinContact& c : data.pelorinContacts)
        if (c.id == row.userId) {
          row.title = c.name;
          row.avatarUrl = c.avatarUrl;
        }
      // The member lookup runs only when no contact gave a name, and a picture already found on a
      // nameless contact is kept.
      if (row.title.trimmed().isEmpty() && member)
        if (const std::optional<ResolvedMember> found = member(row.userId)) {
          row.title = found->name;
          if (row.avatarUrl.isEmpty()) row.avatarUrl = found->avatarUrl;
        }
    }
    // The bubble avatar's fallbacks: the chat's title and icon.
    row.avatarName = row.title.trimmed().isEmpty() ? chatTitle : row.title;
    // Has to run before the title falls back to the user id, since an empty title is what marks
    // the user as unknown. A named user without a picture keeps an empty url, and avatarName then
    // carries that name; an unknown user "u7" gets the chat's icon and the title "u7".
    if (row.avatarUrl.trimmed().isEmpty() && row.title.trimmed().isEmpty()) row.avatarUrl = chatIcon;
    if (row.title.trimmed().isEmpty()) row.title = row.userId;
    sheet.rows.append(row);
  }
  sheet.count = int(sheet.rows.size());
  return sheet;
}

ChatReactionChips::ChatReactionChips(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}

void ChatReactionChips::_onReactionChipTap(const ChatMessage& message, const QString& symbol) {
  if (symbol.isEmpty()) return;  // a chip that is shrinking away
  toggleReactionUnwaited(_core.app(), message->chatId, message->id, symbol);
}

// Message and symbol are copies, as the coroutine stays suspended until the sheet's route is done.
// The mounted check comes first because everything after it reads the screen.
QCoro::Task<> ChatReactionChips::_showReactionUsersSheet(ChatMessage message, QString symbol) {
  if (!_core.mounted() || symbol.isEmpty()) co_return;
  const AppLocalizations texts = textsFor(_core.screenWidget());
  const ReactionUsersSheet sheet =
      chatReactionUsersSheet(_core.app().data(), _core.fields().chatId, message, symbol, texts.reactionsWhoSheetTitle(),
                             messageActionServices().resolvedMember, texts.localeName());
  if (sheet.rows.isEmpty()) co_return;  // nobody reacted with it (any more)
  kit::Route* route = kit::openAppBottomSheet(
      _core.screenWidget(), [sheet](QWidget*) -> QWidget* { return new ReactionUsersBody(sheet); }, kit::AppSheetOptions{});
  auto shown = kit::awaitRouteDone(route);
  co_await shown;
}

}  // namespace app
