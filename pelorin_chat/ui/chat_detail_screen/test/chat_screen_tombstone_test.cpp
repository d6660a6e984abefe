// Deleted-message placeholders in the chat screen over the real controller:
// an incoming deleted message on screen at the tail folds away once it has
// been seen for 700 ms; before then its row stands whole.
#include <gtest/gtest.h>

#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDocument = R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
"chats": [{"id": "c1", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T11:30:00.000Z"}],
"messages": [
  {"id": "m1", "chatId": "c1", "userId": "u1", "text": "Hello", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Read"},
  {"id": "gone", "chatId": "c1", "userId": "u1", "text": "", "sentAt": "2026-01-15T11:10:00.000Z", "state": "Read", "status": "Deleted"}]})";

class ChatScreenTombstone : public ChatScreenTest {
 protected:
  bool listed(const QString& id) {
    for (const ChatMessage& m : controller->chatMessagesInTimeline("c1")) {
      if (m->id == id) return true;
    }
    return false;
  }
};

TEST_F(ChatScreenTombstone, APlaceholderOnScreenFoldsAwayOnceSeen) {
  startFromJson(kDocument);
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  const std::optional<QString> key = screen->timeline().bubbleKeyOf("gone");
  ASSERT_TRUE(key);
  auto height = [&] {
    const std::optional<QRectF> r = screen->viewport()->rowRect(*key);
    return r ? r->height() : -1.0;
  };
  pumpFrame();
  advance(600ms);
  pumpFrame();
  EXPECT_GT(height(), 10);  // seen, not yet 700 ms ago
  EXPECT_GT(screen->viewport()->visibility(*key).second, 6);
  advance(200ms);
  pumpFrame();
  pumpFrame();
  EXPECT_LE(height(), 0);  // folded (at once: the motion is reduced in these tests), then dropped by the store
  EXPECT_TRUE(listed("m1"));
}

}  // namespace
}  // namespace app::test
