// Screenshots of the chat screen for people to look at: each mode (normal
// with the unread divider, loading, search, selection, read-only, secret
// mode shown), light and dark, and the normal one right to left, 900x700,
// written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>

#include "app_ui_kit/theme.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"

namespace app::test {
namespace {

// The data behind the shots: m5 and m6 are the last messages of c1 and the only ones in state
// Delivered, which agrees with its unreadCount of 2. Its messages fall on two UTC dates, and "ro"
// is the one chat with readonly set. The shots rely on the ids and on the word "review", so edit
// them together.
constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me", "accountHvAddress": "hv-me",
  "chats": [
    {"id": "c1", "title": "Anna Petrova", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": 2,
     "onlineParticipantIds": ["u1"], "lastMessageAt": "2026-01-15T11:06:00.000Z"},
    {"id": "ro", "title": "Release notes", "type": "PublicChannel", "participantIds": ["me"], "readonly": true,
     "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "m1", "chatId": "c1", "userId": "u1", "text": "Morning! Are we still on for the review?", "sentAt": "2026-01-14T09:00:00.000Z", "state": "Read"},
    {"id": "m2", "chatId": "c1", "userId": "me", "isMe": true, "text": "Yes, at ten. I'll bring the printouts.", "sentAt": "2026-01-14T09:02:00.000Z", "state": "Read"},
    {"id": "m3", "chatId": "c1", "userId": "u1", "text": "Great, see you there", "sentAt": "2026-01-14T09:03:00.000Z", "state": "Read"},
    {"id": "m4", "chatId": "c1", "userId": "me", "isMe": true, "text": "The room moved to 4B", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Read"},
    {"id": "m5", "chatId": "c1", "userId": "u1", "text": "Running five minutes late, start without me", "sentAt": "2026-01-15T11:05:00.000Z", "state": "Delivered"},
    {"id": "m6", "chatId": "c1", "userId": "u1", "text": "Is the review in 4B too?", "sentAt": "2026-01-15T11:06:00.000Z", "state": "Delivered"},
    {"id": "n1", "chatId": "ro", "userId": "x", "text": "Version 2.4 is out: faster start, new themes.", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"}
  ]
})";

class ChatScreenScreenshots : public ChatScreenTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so this setup runs anew and the secret
  // mode set in one test does not carry over to the next.
  ChatScreenScreenshots() {
    startFromJson(kDocument);
    // The app contacts come from the server's contact list (with the companion address in the meta).
    vcapp::ContactInfo anna = contactInfo("u1", "Anna Petrova");
    anna.meta = vcapp::NameAndValueList{vcapp::NameAndValue{.name = QString("hv.address"), .value = QString("hv-anna")}};
    runTask(controller->syncPelorinContactsFromList({anna}));
    hv.isLinked = true;
  }
};

TEST_F(ChatScreenScreenshots, EachModeLightAndDark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_screenshots");
  QDir().mkpath(dir);
  // One picture: prepare runs on the opened screen, and mode is what the screen must report after
  // it.
  struct Shot {
    const char* name;
    const char* chat;
    std::function<void(ChatDetailScreen*)> prepare;
    ChatScreenMode mode;
  };
  // The names are more than labels: they go into the file names, and the loop compares them with
  // "secret" and "loading", so renaming one of those two changes how its shot is taken. The id
  // "later" is in no chat of kDocument, which leaves that screen without messages to show.
  const QList<Shot> shots = {
      {"normal", "c1", [](ChatDetailScreen*) {}, ChatScreenMode::normal},
      {"loading", "later", [](ChatDetailScreen*) {}, ChatScreenMode::normal},
      {"search", "c1",
       [](ChatDetailScreen* s) {
         // Applies the query directly, without the prompt; "review" occurs in m1 and m6.
         s->search()._applySearchQuery("review");
       },
       ChatScreenMode::search},
      {"selection", "c1", [](ChatDetailScreen* s) { s->selection().toggle("m2"); }, ChatScreenMode::selection},
      {"readonly", "ro", [](ChatDetailScreen*) {}, ChatScreenMode::readOnly},
      {"secret", "c1", [](ChatDetailScreen*) {}, ChatScreenMode::normal},
  };
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    for (const Shot& shot : shots) {
      SCOPED_TRACE(shot.name);
      const bool secret = QString(shot.name) == "secret";
      // Set for every shot, not just the secret one: the light pass ends with c1 encrypted, and
      // the dark pass's "normal" shot has to turn that off again before its screen opens.
      runTask(controller->setChatHvEncryption("c1", secret));
      ChatDetailScreen* screen = open(shot.chat);
      // The loading state is grabbed without this extra frame.
      if (QString(shot.name) != "loading") pumpFrame();
      shot.prepare(screen);
      // These two checks don't stop the test, so a screen in the wrong mode is still saved for
      // viewing.
      EXPECT_EQ(screen->mode(), shot.mode);
      EXPECT_EQ(screen->secretModeShown(), secret);
      const QImage image = shoot();
      ASSERT_FALSE(image.isNull());
      // Gives names such as chat_search_dark.png, twelve files for six shots in two themes.
      EXPECT_TRUE(image.save(dir + QStringLiteral("/chat_%1_%2.png").arg(shot.name, dark ? "dark" : "light")));
      closeTop();
    }
  }
}

TEST_F(ChatScreenScreenshots, NormalRightToLeft) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_screenshots");
  QDir().mkpath(dir);
  // Set before the screen opens, so it is built mirrored from the start.
  window->setLayoutDirection(Qt::RightToLeft);
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  EXPECT_EQ(screen->mode(), ChatScreenMode::normal);
  const QImage image = shoot();
  ASSERT_FALSE(image.isNull());
  // The "rtl" part keeps this file apart from chat_normal_light.png, which the other test writes
  // to the same directory.
  EXPECT_TRUE(image.save(dir + QStringLiteral("/chat_normal_rtl_light.png")));
  closeTop();
}

}  // namespace
}  // namespace app::test
