// Screenshots of the app bar for people to look at, light and dark, 900x700:
// a one-to-one chat with its peer on line (the dot) and the lock, typing, the last-seen line, secret
// mode on, a group's online count, the pinned bar with "Add to contacts",
// the chat menu, and the starred messages screen. Written to
// $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>

#include "app_ui_kit/theme.h"
#include "chat_screen_harness.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"

namespace app::test {
namespace {

// Each shot opens a chat from the document below, puts the bar into one state, moves the clock on
// and saves a picture; the whole list runs once per theme. Presence and secret mode go through the
// real controller, which the shots share, so they are switched off again before the next shot. No
// picture is compared with a reference: the test fails on an empty image or a failed save, and the
// look itself has to be judged by eye.
constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me", "accountHvAddress": "hv-me",
  "pelorinContacts": [{"id": "u1", "name": "Anna Petrova", "hvAddress": "hv-anna"}], "phoneContacts": [],
  "chats": [
    {"id": "c1", "title": "Anna Petrova", "type": "P2P", "participantIds": ["me", "u1"], "onlineParticipantIds": ["u1"],
     "lastMessageAt": "2026-01-15T11:06:00.000Z"},
    {"id": "c2", "title": "Boris Stranger", "type": "P2P", "participantIds": ["me", "u7"], "lastMessageAt": "2026-01-15T11:06:00.000Z"},
    {"id": "g", "title": "Lighthouse crew", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2", "u3", "u4"],
     "onlineParticipantIds": ["u1", "u3"], "creator": "u2", "lastMessageAt": "2026-01-15T11:06:00.000Z"}
  ],
  "messages": [
    {"id": "m1", "chatId": "c1", "userId": "u1", "text": "Morning! Are we still on for the review?", "sentAt": "2026-01-14T09:00:00.000Z", "state": "Read"},
    {"id": "m2", "chatId": "c1", "userId": "me", "isMe": true, "text": "Yes, at ten. I'll bring the printouts.", "sentAt": "2026-01-14T09:02:00.000Z", "state": "Read"},
    {"id": "m3", "chatId": "c2", "userId": "u7", "text": "Hello, we met at the harbour", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Read"},
    {"id": "m4", "chatId": "g", "userId": "u1", "text": "Boat leaves at six", "sentAt": "2026-01-15T11:05:00.000Z", "state": "Read"}
  ]
})";

vcapp::ChatMessage apiMessage(const QString& id, const QString& text, const QString& user, int day, int hour) {
  vcapp::ChatMessage a;
  a.id = id;
  a.text = text;
  a.userId = user;
  // The API time is given in microseconds, hence the factor of 1000 on Qt's milliseconds.
  a.created = ApiDateTime::utc(QDateTime(QDate(2026, 1, day), QTime(hour, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
  a.updated = a.created;
  return a;
}

class ChatAppBarScreenshots : public ChatScreenTest {
 protected:
  ChatAppBarScreenshots() {
    startFromJson(kDocument);
    // The handlers get plain pointers to the harness's controller and clock. As a member of the
    // derived class this object is destroyed before the base class members it points to.
    realtime.emplace(RealtimeChatHandlers::Deps{.controller = controller.get(), .clock = clock.get()});
    hv.isLinked = true;
    hv.running = true;
    const QList<vcapp::ChatMessage> pins{apiMessage("p1", "Agenda for Friday", "u7", 13, 9),
                                         apiMessage("p2", "The address: Pier 4, gate B", "u7", 14, 10)};
    api.GetPinnedChatMessages.answer = [pins](const QString& chatId) {
      // Just c2 has pins. Its peer u7 is no contact either, so that shot shows both rows of the
      // strip, while the other chats keep a bare bar.
      return vcapp::GetPinnedChatMessagesResponse{.list = chatId == "c2" ? pins : QList<vcapp::ChatMessage>{}};
    };
    api.GetStarredChatMessages.answer = [](const QString&) {
      return vcapp::GetStarredChatMessagesResponse{
          .list = QList<vcapp::ChatMessage>{apiMessage("s1", "Morning! Are we still on for the review?", "u1", 14, 9),
                   apiMessage("s2", "Yes, at ten. I'll bring the printouts.", "me", 14, 9),
                   apiMessage("s3", "Is the review in 4B too?", "u1", 15, 11)}};
    };
    appBarPorts.cachedLastActivity = [](const QString& id) -> std::optional<std::optional<QDateTime>> {
      if (id == "u7") return std::optional<QDateTime>(QDateTime(QDate(2026, 1, 14), QTime(18, 40)));
      // The outer empty value says nothing is cached for this user, which differs from a cached
      // entry without a date.
      return std::nullopt;
    };
  }
  void shoot(const QString& name, bool dark) {
    // The base class name is needed because this two-argument function hides the base's one. A
    // failed assertion leaves this helper alone, so the remaining shots are still taken.
    const QImage image = ChatScreenTest::shoot();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir + QStringLiteral("/app_bar_%1_%2.png").arg(name, dark ? "dark" : "light")));
  }
  std::optional<RealtimeChatHandlers> realtime;
  QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_app_bar_screenshots");
};

TEST_F(ChatAppBarScreenshots, VariantsMenuPinnedBarAndSavedMessagesLightAndDark) {
  QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    window->resize(900, 700);
    struct Shot {
      const char* name;
      const char* chat;
      std::function<void(ChatDetailScreen*)> prepare;
    };
    const QList<Shot> shots = {
        // Presence is not kept across starts: the peer comes on line through the realtime intake.
        {"online", "c1", [this](ChatDetailScreen*) { runTask(realtime->updatePeerOnlineInChats("u1", true)); }},
        {"typing", "c1",
         [this](ChatDetailScreen* s) {
           // Typing is handed to the line as a changed copy of the state. The controller itself
           // never learns of it, so there is nothing to undo after the shot.
           static_cast<ChatTitleSecondLine*>(s->appBar()->secondLine())
               ->onTypingState(controller->state().copyWith({.typingByChat = TypingByChat{{"c1", {"u1"}}}}));
         }},
        {"secret", "c1", [this](ChatDetailScreen*) { runTask(controller->setChatHvEncryption("c1", true)); }},
        {"pinned_last_seen", "c2", [](ChatDetailScreen*) {}},
        {"group_count", "g",
         [this](ChatDetailScreen*) {
           // With the user counted as online too, this gives three of five members: u1, u3 and me.
           runTask(realtime->updatePeerOnlineInChats("u1", true));
           runTask(realtime->updatePeerOnlineInChats("u3", true));
         }},
        {"pull_spinner", "c1",
         [this](ChatDetailScreen* s) {
           // With this setting off the spinner draws nothing, whatever the pull, so it must be on
           // before the pull state is set.
           runTask(controller->setAppBarLoadingIndicator(true));
           s->appBarPart().setPullState(40, false);  // two thirds of a full pull
         }},
        {"chat_menu", "c1", [](ChatDetailScreen* s) { s->appBarPart()._showAppMenu(); }},
        {"starred_messages", "c1", [](ChatDetailScreen* s) { s->appBarPart().hooks.openStarredMessages(); }},
    };
    for (const Shot& shot : shots) {
      SCOPED_TRACE(shot.name);
      ChatDetailScreen* screen = open(shot.chat);
      pumpFrame();
      pumpFrame();
      shot.prepare(screen);
      pumpFrame();
      pumpFrame();
      advance(std::chrono::milliseconds(400));
      pumpFrame();
      shoot(shot.name, dark);
      // Two routes stay: the bottom one and the chat screen. Whatever a shot opened above them,
      // such as the chat menu, is popped here, so that closeTop() below meets the chat screen.
      while (navigator->routes().size() > 2) {
        navigator->pop();
        settle();
      }
      // Six of the shots use c1, and u1 is also in the group. Without this reset the lock and the
      // online dot would carry over into later shots and into the dark round.
      runTask(controller->setChatHvEncryption("c1", false));
      runTask(realtime->updatePeerOnlineInChats("u1", false));
      runTask(realtime->updatePeerOnlineInChats("u3", false));
      runTask(controller->setAppBarLoadingIndicator(false));
      closeTop();
    }
  }
}

}  // namespace
}  // namespace app::test
