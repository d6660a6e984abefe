#include "ui/chat_detail_screen/actions/message_action_services.h"

#include "app_ui_kit/standard_sheets.h"

namespace app {

MessageActionServices& messageActionServices() {
  static MessageActionServices services;
  return services;
}

void installMessageActionServices(MessageActionServices services) { messageActionServices() = std::move(services); }

QCoro::Task<std::optional<QStringList>> standInForwardChatPicker(QWidget* context, QList<Chat> chats,
                                                                 ForwardPickerRequest request) {
  QList<kit::ChoiceItem> items;
  for (const Chat& chat : chats) {
    if (request.excludeChatIds.contains(chat->id)) continue;
    items.append({chat->title.isEmpty() ? chat->id : chat->title, chat->id});
  }
  kit::SingleChoiceOptions options;
  options.title = QStringLiteral("Forward");
  auto picking = kit::showSingleChoiceSheet<QString>(context, items, options);
  const std::optional<QString> chosen = co_await picking;
  if (!chosen) co_return std::nullopt;
  co_return QStringList{*chosen};
}

}  // namespace app
