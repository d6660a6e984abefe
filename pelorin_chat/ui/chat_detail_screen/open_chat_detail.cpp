#include "ui/chat_detail_screen/open_chat_detail.h"

#include <QPointer>

#include "app_ui_kit/navigator.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"

namespace app {

namespace {

ChatOpenServices& services() {
  static ChatOpenServices s;
  return s;
}

}  // namespace

void installChatOpenServices(ChatOpenServices s) { services() = std::move(s); }

ChatDetailScreen* openChatDetail(QWidget* context, const QString& chatId, std::optional<ForwardSource> forwardSource,
                                 std::optional<ShareSource> shareSource) {
  const ChatOpenServices& s = services();
  if (!s.app || !s.ports || chatId.isEmpty()) return nullptr;
  ChatDetailScreenArgs args{chatId, std::move(forwardSource), std::move(shareSource)};
  if (s.showInPane) {
    auto* pane = new kit::Navigator();
    pane->setObjectName(QStringLiteral("ChatPaneNavigator"));
    ChatDetailScreen* screen = nullptr;
    pane->replaceFirst(new kit::PageRoute([&](QWidget* parent) {
      screen = new ChatDetailScreen(args, *s.app, s.ports(), parent);
      return screen;
    }));
    if (s.showInPane(context, pane, chatId)) {
      QPointer<QWidget> ctx(context);
      QPointer<kit::Navigator> shown(pane);
      QObject::connect(screen, &ChatDetailScreen::closeRequested, pane, [ctx, shown] {
        // The chat is gone: the pane shows its hint again.
        if (ctx && shown && services().clearPane) services().clearPane(ctx, shown);
      });
      return screen;
    }
    delete pane;
  }
  kit::Navigator* nav = kit::Navigator::rootOf(context);
  if (!nav) return nullptr;
  ChatDetailScreen* screen = nullptr;
  auto* route = new kit::PageRoute([&](QWidget* parent) {
    screen = new ChatDetailScreen(args, *s.app, s.ports(), parent);
    return screen;
  });
  route->name = ChatDetailScreen::paneKey(chatId);
  nav->push(route);
  return screen;
}

}  // namespace app
