// Screenshots of finding messages, for people to look at, light and dark,
// 900x700, written to $PELORIN_SCREENSHOT_DIR: the floating button column
// (the back chip with its badge over the reactions pill and the scroll-down
// button) after two reply jumps, the unread pill with its count, the bubble
// that flashes after a jump with its jump-back sidecar, and the search bars
// while the deep search runs and when the history is checked.
#include <gtest/gtest.h>

#include <QDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/theme.h"
#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

QString findingId(int i) { return minuteId('s', i); }

const char* const kTexts[] = {"Did you see the new ferry timetable?", "The draft is in the shared folder",
                              "I moved our call to Thursday at 10", "Lunch on the pier?", "Sounds good",
                              "Can you send me the photos from Sunday?"};

class ChatFindingShots : public ChatScreenTest {
 protected:
  void startWith(int total, int unread) {
    std::string messages;
    for (int i = 0; i < total; ++i) {
      if (!messages.empty()) messages += ",";
      const bool mine = i % 3 == 1;
      messages += R"({"id": ")" + findingId(i).toStdString() + R"(", "chatId": "d", "userId": ")" + (mine ? "me" : "u1") +
                  R"(", "isMe": )" + (mine ? "true" : "false") + R"(, "text": ")" + kTexts[i % 6] + R"(", "sentAt": ")" +
                  DateTime::utc(kMinuteBaseMicros + i * 37 * kMinuteMicros).toIso8601().toStdString() + R"(", "state": "Read"})";
    }
    const std::string doc = R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
      "chats": [{"id": "d", "title": "Dana Dunn", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": )" +
                            std::to_string(unread) + R"(, "unreadReactionCount": 3, "lastMessageAt": "2026-01-16T11:00:00.000Z"}],
      "messages": [)" + messages + "]}";
    startFromJson(doc.c_str());
    api.GetChatUnreadReactions.hold();  // the pill stands on the chat's counter
    api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
      return vcapp::GetChatMessagesBeforeDateResponse{};
    };
  }
  void save(const QString& name, bool dark) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    ASSERT_FALSE(dir.isEmpty());
    QDir().mkpath(dir);
    const QImage image = shoot();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir + QStringLiteral("/finding_%1_%2.png").arg(name, dark ? "dark" : "light")));
  }
  void end() {
    api.GetChatUnreadReactions.release();
    closeTop();
  }
};

TEST_F(ChatFindingShots, ButtonsJumpsAndSearchBars) {
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());

    // The column after two reply jumps, scrolled away from the last target.
    startWith(120, 0);
    ChatDetailScreen* screen = openAndSettle(QStringLiteral("d"));
    TimelineViewport& view = *screen->viewport();
    view.jumpTo(400);
    pumpFrame();
    fireAndForget(screen->jumps()._jumpToMessage(findingId(60)), QStringLiteral("shot/jump"));
    runFrames(10);
    fireAndForget(screen->jumps()._jumpToMessage(findingId(20)), QStringLiteral("shot/jump"));
    runFrames(4);
    save(QStringLiteral("flash_and_sidecar"), dark);
    view.jumpTo(view.offset() + 2 * view.height());
    runFrames(2);
    EXPECT_EQ(screen->floatingButtons().dueButtons().size(), 3);
    save(QStringLiteral("button_column"), dark);
    end();

    // The unread pill: unread messages only the server knows of.
    startWith(40, 12);
    screen = openAndSettle(QStringLiteral("d"));
    screen->fields()._initialUnreadCount = 12;
    screen->viewport()->jumpTo(300);
    runFrames(2);
    EXPECT_TRUE(screen->floatingButtons()._shouldShowUnreadJumpFab());
    save(QStringLiteral("unread_pill"), dark);
    end();

    // The search bars: running, then the history checked.
    startWith(120, 0);
    screen = openAndSettle(QStringLiteral("d"));
    api.GetChatMessagesBeforeDate.hold();
    screen->search()._applySearchQuery(QStringLiteral("ferry"));
    runFrames(3);
    save(QStringLiteral("search_running"), dark);
    api.GetChatMessagesBeforeDate.release();
    runFrames(5);
    save(QStringLiteral("search_checked"), dark);
    end();
  }
}

}  // namespace
}  // namespace app::test
