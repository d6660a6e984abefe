// The chat screen's look: the chat text scale over the application's reaches
// the timeline's rows, the chosen wallpaper lies behind the list and the
// secret-mode wallpaper takes its place while secret mode shows; with
// screenshots of both.
#include <gtest/gtest.h>

#include <QDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/effects.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"
#include "utils/chat_text_scaler.h"

namespace app::test {
namespace {

constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me", "accountHvAddress": "hv-me",
  "textScale": 1.2, "chatTextScale": 1.5, "useCustomChatTextScale": true,
  "pelorinContacts": [{"id": "u1", "name": "Uma", "hvAddress": "hv-u1"}],
  "phoneContacts": [],
  "chats": [{"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
  "messages": [
    {"id": "m1", "chatId": "p", "userId": "u1", "text": "**Hello** there, see https://pelorin.example", "sentAt": "2026-01-15T09:58:00.000Z"},
    {"id": "m2", "chatId": "p", "userId": "me", "isMe": true, "text": "👍", "sentAt": "2026-01-15T09:59:00.000Z"}
  ]
})";

class ChatLookTest : public ChatScreenTest {
 protected:
  ChatLookTest() {
    startFromJson(kDocument);
    hv.isLinked = true;
    hv.running = true;
    kit::installTextScaler(window.get(), appRootTextScaler(controller->data().textScale));
  }
  ChatDetailScreen* openChat() {
    ChatDetailScreen* s = open("p");
    window->resize(480, 720);
    pumpFrame();
    pumpFrame();
    return s;
  }
  void shoot(const QString& name) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png"));
  }
};

TEST_F(ChatLookTest, TheChatScaleReachesTheRowsAndFollowsTheSwitch) {
  ChatDetailScreen* s = openChat();
  EXPECT_DOUBLE_EQ(s->viewport()->textScale(), 1.5);  // 10 pt chat text at 15 pt
  EXPECT_DOUBLE_EQ(kit::textScalerOf(s)->scale(10), 12);  // the rest of the screen at 12
  shoot("chat_text_scale_1_5");
  fireAndForget(controller->setUseCustomChatTextScale(false), QStringLiteral("test"));
  settle();
  EXPECT_DOUBLE_EQ(s->viewport()->textScale(), 1.2);  // back to the application's scale
  pumpFrame();
  shoot("chat_text_scale_1_2");
}

TEST_F(ChatLookTest, TheWallpaperBehindTheListAndTheSecretModeOneInItsPlace) {
  ChatDetailScreen* s = openChat();
  // By name: neither class declares its own meta-object, so findChild by type would take any widget.
  auto* layer = dynamic_cast<ChatWallpaperLayer*>(s->findChild<QWidget*>("ChatWallpaperLayer"));
  auto* secret = dynamic_cast<kit::MatrixWallpaper*>(s->findChild<QWidget*>("ChatSecretWallpaper"));
  ASSERT_TRUE(layer && secret);
  EXPECT_TRUE(layer->isVisible());
  EXPECT_FALSE(secret->isVisible());
  EXPECT_EQ(layer->size(), s->size());
  EXPECT_FALSE(layer->cachedPicture().isNull());
  shoot("chat_wallpaper_light");

  fireAndForget(controller->setChatHvEncryption("p", true), QStringLiteral("test"));
  settle();
  pumpFrame();
  ASSERT_TRUE(s->secretModeShown());
  EXPECT_TRUE(secret->isVisible());
  EXPECT_FALSE(layer->isVisible());
  EXPECT_EQ(secret->size(), s->size());
  shoot("chat_secret_mode_wallpaper");
}

}  // namespace
}  // namespace app::test
