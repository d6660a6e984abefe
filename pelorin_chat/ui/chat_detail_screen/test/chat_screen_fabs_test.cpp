// The floating buttons over the real controller with the FakeClock: the
// reactions pill's count ("99+" from 100) and its counter-only tap that loads
// the list first; the unread pill's rules without an anchor; the scroll-down
// button after 200 px and its tap (320 ms to the tail, or a re-anchoring);
// the automatic view of a single unread reaction (fully visible, partly
// visible, off screen after 8 attempts); a reaction without a message id is
// still marked viewed; right to left the column stands at the left and the
// reactions pill's inside is mirrored.
#include <gtest/gtest.h>

#include <QTest>
#include <utility>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/text_scaler.h"
#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_fab_view.h"
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

QString fabId(int i) { return minuteId('f', i); }

class ChatScreenFabs : public ChatScreenTest {
 protected:
  // `count` cached messages, one a minute; those from `unreadFrom` on are incoming and unread.
  void startWith(int count, int unreadFrom = 1 << 20, int unreadCount = 0, int reactionCount = 0) {
    std::string messages;
    for (int i = 0; i < count; ++i) {
      if (!messages.empty()) messages += ",";
      messages += R"({"id": ")" + fabId(i).toStdString() + R"(", "chatId": "d", "userId": "u1", "text": "Message )" +
                  std::to_string(i) + R"(", "sentAt": ")" +
                  DateTime::utc(kMinuteBaseMicros + i * kMinuteMicros).toIso8601().toStdString() + R"(", "state": ")" +
                  (i >= unreadFrom ? "Delivered" : "Read") + R"("})";
    }
    const std::string doc = R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
      "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": )" +
                            std::to_string(unreadCount) + R"(, "unreadReactionCount": )" + std::to_string(reactionCount) +
                            R"(, "lastMessageAt": "2026-01-15T11:00:00.000Z"}],
      "messages": [)" + messages + "]}";
    startFromJson(doc.c_str());
    api.GetChatUnreadReactions.answer = [this](const QString&) {
      ++reactionLoads;
      return vcapp::GetChatUnreadReactionsResponse{.list = serverReactions};
    };
    api.MarkReactionAsRead.answer = [this](const QString&, const QString& id) {
      marked << id;
      return vcapp::MarkReactionAsReadResponse{};
    };
  }
  static vcapp::ChatMessageReaction reaction(const QString& id, std::optional<QString> messageId) {
    vcapp::ChatMessageReaction r;
    r.id = id;
    r.messageId = std::move(messageId);
    r.symbol = QStringLiteral("❤");
    r.userId = QStringLiteral("u1");
    return r;
  }
  void openAndSettle() {
    screen = ChatScreenTest::openAndSettle(QStringLiteral("d"));
  }
  void run(int rounds = 12) { runFrames(rounds); }
  ChatFloatingButtons& fabs() { return screen->floatingButtons(); }
  TimelineViewport& view() { return *screen->viewport(); }
  bool due(ChatFabView* button) { return fabs().dueButtons().contains(button); }
  void tap(ChatFabView* button) { button->tapAt(button->body().center()); }

  QList<vcapp::ChatMessageReaction> serverReactions;
  int reactionLoads = 0;
  QStringList marked;
  ChatDetailScreen* screen = nullptr;
};

TEST_F(ChatScreenFabs, TheReactionsCountShowsUpTo99ThenNinetyNinePlus) {
  struct Case {
    int reactions;
    QString badge;
  };
  for (const Case& c : {Case{1, "1"}, Case{99, "99"}, Case{100, "99+"}, Case{250, "99+"}}) {
    SCOPED_TRACE(c.reactions);
    startWith(5);
    // On a message outside the cache, so that a single one is not viewed automatically.
    for (int i = 0; i < c.reactions; ++i) serverReactions << reaction(QStringLiteral("r%1").arg(i), QStringLiteral("old"));
    openAndSettle();
    EXPECT_EQ(fabs()._unreadReactionsBadgeText(), c.badge);
    ASSERT_TRUE(due(fabs().reactionsButton()));
    EXPECT_EQ(fabs().reactionsButton()->look().text, c.badge);
    serverReactions.clear();
    closeTop();
  }
}

TEST_F(ChatScreenFabs, ACounterOnlyReactionsPillLoadsTheListOnTapThenJumps) {
  startWith(80, 1 << 20, 0, 2);
  // The opening's load answers nothing yet: the pill stands on the chat's counter.
  api.GetChatUnreadReactions.hold();
  openAndSettle();
  ASSERT_FALSE(controller->data().unreadReactionsByChat.contains("d"));
  ASSERT_TRUE(due(fabs().reactionsButton()));
  EXPECT_EQ(fabs()._unreadReactionsBadgeText(), "2");
  serverReactions = {reaction("r1", fabId(5)), reaction("r2", fabId(6))};
  tap(fabs().reactionsButton());
  EXPECT_TRUE(fabs().reactionsBusy());
  EXPECT_FALSE(fabs().reactionsButton()->look().onMain);  // busy: taps are ignored
  api.GetChatUnreadReactions.release();
  run(20);
  EXPECT_FALSE(fabs().reactionsBusy());
  EXPECT_EQ(screen->fields()._lastJumpTargetId, fabId(5));
  EXPECT_EQ(screen->fields()._flashReactionSymbol, std::nullopt);  // its 1500 ms are over
  ASSERT_FALSE(marked.isEmpty());
  EXPECT_EQ(marked.first(), "r1");  // r2's message stands next to it: the one left is then viewed by itself
}

TEST_F(ChatScreenFabs, TheUnreadPillWaitsForTheFirstLoadAndForNoLocalUnreadWithoutAnAnchor) {
  startWith(20, 18, 5);
  api.SetChatMessagesState.hold();  // the cached unread messages stay unread
  screen = open(QStringLiteral("d"));
  ChatScreenFields& f = screen->fields();
  // Before the first load ended, without an anchor: no pill.
  f._unreadAnchorId.reset();
  EXPECT_FALSE(f._initialLoadDone);
  EXPECT_FALSE(fabs()._shouldShowUnreadJumpFab());
  for (int i = 0; i < 4; ++i) pumpFrame();
  advance(1500ms);
  pumpFrame();
  ASSERT_TRUE(f._initialLoadDone);
  // Loaded, but an unread incoming message is cached and no anchor taken: still none.
  f._unreadAnchorId.reset();
  f._initialUnreadCount = 5;
  ASSERT_TRUE(screen->readMarks()._hasLocalUnreadIncoming());
  EXPECT_FALSE(fabs()._shouldShowUnreadJumpFab());
  api.SetChatMessagesState.release();
  closeTop();
  // Nothing unread in the cache: only the server can take the user there.
  startWith(20, 1 << 20, 5);
  openAndSettle();
  screen->fields()._initialUnreadCount = 5;
  ASSERT_FALSE(screen->fields()._unreadAnchorId.has_value());
  EXPECT_TRUE(fabs()._shouldShowUnreadJumpFab());
  ASSERT_TRUE(due(fabs().scrollDownButton()));
  EXPECT_EQ(fabs().scrollDownButton()->look().shape, FabShape::pill);
  EXPECT_EQ(fabs().scrollDownButton()->look().badge, "5");
}

TEST_F(ChatScreenFabs, TheScrollDownButtonShowsPast200PxAndTakesTheListToItsTail) {
  startWith(200);
  openAndSettle();
  view().jumpTo(150);
  pumpFrame();
  EXPECT_FALSE(fabs().scrollDownShown());
  view().jumpTo(250);
  pumpFrame();
  ASSERT_TRUE(fabs().scrollDownShown());
  ASSERT_TRUE(due(fabs().scrollDownButton()));
  EXPECT_EQ(fabs().scrollDownButton()->look().shape, FabShape::round);
  tap(fabs().scrollDownButton());
  advance(160ms);
  EXPECT_GT(view().offset(), 0);
  advance(170ms);
  pumpFrame();
  EXPECT_DOUBLE_EQ(view().offset(), 0);
  EXPECT_FALSE(fabs().scrollDownShown());
  // Centred on an older message: a re-anchoring at the tail.
  fireAndForget(screen->entryAnchoring()._anchorTo(fabId(20)), QStringLiteral("test/anchorTo"));
  run(3);
  ASSERT_TRUE(screen->fields()._centerMessageId.has_value());
  view().jumpTo(view().offset() + 400);
  pumpFrame();
  tap(fabs().scrollDownButton());
  run(3);
  EXPECT_FALSE(screen->fields()._centerMessageId.has_value());
  EXPECT_DOUBLE_EQ(view().offset(), 0);
}

TEST_F(ChatScreenFabs, RightToLeftTheButtonsStandAtTheBottomLeftCorner) {
  startWith(200);
  window->setLayoutDirection(Qt::RightToLeft);
  openAndSettle();
  view().jumpTo(250);
  pumpFrame();
  ASSERT_TRUE(fabs().scrollDownShown());
  ChatListArea* area = screen->listAreaWidget();
  const QRect column = area->floatingColumn()->geometry();
  ASSERT_TRUE(area->floatingColumn()->isVisible());
  EXPECT_LT(column.right(), area->width() / 2);
  const QRect button = fabs().scrollDownButton()->geometry();
  EXPECT_TRUE(QRect(QPoint(), column.size()).contains(button));
}

// The runs of columns of a box of the image that hold a pixel other than the
// box's top-left one, split where at least three blank columns lie between.
QList<std::pair<int, int>> inkRuns(const QImage& image, const QRect& box) {
  const QRgb background = image.pixel(box.topLeft());
  QList<std::pair<int, int>> runs;
  for (int x = box.left(); x <= box.right(); ++x) {
    bool ink = false;
    for (int y = box.top(); y <= box.bottom() && !ink; ++y) ink = image.pixel(x, y) != background;
    if (!ink) continue;
    if (!runs.isEmpty() && x - runs.last().second <= 3) {
      runs.last().second = x;
    } else {
      runs.append({x, x});
    }
  }
  return runs;
}

TEST_F(ChatScreenFabs, RightToLeftTheReactionsPillHasItsHeartAtTheRightAndItsCloseAreaAtTheLeft) {
  startWith(5);
  // On a message outside the cache, so that a single one is not viewed automatically.
  for (int i = 0; i < 3; ++i) serverReactions << reaction(QStringLiteral("r%1").arg(i), QStringLiteral("old"));
  window->setLayoutDirection(Qt::RightToLeft);
  openAndSettle();
  ChatFabView* pill = fabs().reactionsButton();
  ASSERT_TRUE(due(pill));
  ASSERT_EQ(pill->look().text, "3");
  const QRectF body = pill->body();
  const QRectF close = pill->closeArea();
  EXPECT_EQ(close.left(), body.left());
  // The main area holds the heart and, left of it, the count (narrower than the heart).
  const QImage shot = pill->grab().toImage();
  const QRect main = QRectF(close.right() + 2, body.top() + 8, body.right() - close.right() - 2 - body.height() / 2,
                            body.height() - 16).toRect();
  const QList<std::pair<int, int>> runs = inkRuns(shot, main);
  ASSERT_EQ(runs.size(), 2);
  const auto width = [](const std::pair<int, int>& run) { return run.second - run.first + 1; };
  EXPECT_GT(width(runs[1]), width(runs[0])) << "the heart at the right, the count at its left";
  // A click at the pill's left end dismisses the reactions; it does not jump.
  QStringList dismissed;
  api.MarkReactionsAsRead.answer = [&dismissed](const QString&, const QStringList& ids) {
    dismissed = ids;
    return vcapp::MarkReactionsAsReadResponse{.result = int(ids.size())};
  };
  QTest::mouseClick(pill, Qt::LeftButton, {}, QPointF(body.left() + 12, body.center().y()).toPoint());
  run();
  EXPECT_EQ(dismissed.size(), 3);
  EXPECT_EQ(screen->fields()._lastJumpTargetId, std::nullopt);
}

TEST_F(ChatScreenFabs, ASingleReactionIsViewedAutomaticallyOnlyOnAFullyVisibleMessage) {
  struct Case {
    const char* name;
    int message;
    qreal scrollTo;  // -1: the message's bubble half out of the viewport's bottom edge
    bool viewed;
    int attempts;
  };
  for (const Case& c : {Case{"fully visible", 198, 0, true, 1}, Case{"partly visible", 199, -1, false, 1},
                       Case{"off screen", 10, 0, false, 8}}) {
    SCOPED_TRACE(c.name);
    startWith(200);
    serverReactions = {reaction("r1", fabId(c.message))};
    api.GetChatUnreadReactions.hold();
    openAndSettle();
    if (c.scrollTo < 0) {
      const std::optional<QRectF> r = view().rowRect(QStringLiteral("msg-") + fabId(c.message));
      ASSERT_TRUE(r);
      view().jumpTo(view().offset() + r->height() / 2);
    }
    pumpFrame();
    api.GetChatUnreadReactions.release();
    run(15);
    EXPECT_EQ(!marked.isEmpty(), c.viewed);
    EXPECT_EQ(fabs().autoViewedReactionIds().contains("r1"), c.viewed);
    EXPECT_EQ(fabs().autoViewAttempts(), c.attempts);
    marked.clear();
    closeTop();
  }
}

TEST_F(ChatScreenFabs, AReactionWithoutAMessageIdIsMarkedViewedWithoutAJump) {
  startWith(20);
  serverReactions = {reaction("r1", std::nullopt), reaction("r2", fabId(3))};
  openAndSettle();
  ASSERT_TRUE(due(fabs().reactionsButton()));
  tap(fabs().reactionsButton());
  run();
  EXPECT_EQ(screen->jumps().jumpsStarted(), 0);
  // The controller drops it from the unread list (it skips the server call for a reaction without a message).
  const QList<MessageReaction> left = controller->data().unreadReactionsByChat.value("d");
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().id, QStringLiteral("r2"));
}

}  // namespace
}  // namespace app::test

namespace app::test {

// The reactions count and the badge take the text scale in force: at 1.5 the
// pill is wider and the purple badge larger, and both come back at 1.0.
TEST_F(ChatScreenFabs, TheCountAndTheBadgeOfAFloatingButtonGrowWithTheTextScale) {
  testing_support::FakeClock clock;
  QWidget window;
  window.resize(300, 200);
  auto* fab = new ChatFabView(clock, &window);
  fab->setLook(FabLook{.shape = FabShape::pill, .fill = Qt::white, .foreground = Qt::black,
                       .glyph = FabGlyph::heart, .glyphPx = 18, .text = QStringLiteral("12"),
                       .badge = QStringLiteral("7"), .onMain = [] {}, .onClose = [] {}});
  const auto purplePixels = [fab] {
    fab->resize(fab->sizeHint());
    const QImage image = fab->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(0xAB, 0x23, 0xD8);
    }
    return count;
  };
  const int widthAt1 = fab->sizeHint().width();
  const int badgeAt1 = purplePixels();
  ASSERT_GT(badgeAt1, 0);
  kit::installTextScaler(&window, std::make_shared<kit::LinearTextScaler>(1.5));
  EXPECT_GT(fab->sizeHint().width(), widthAt1);
  EXPECT_GT(purplePixels(), badgeAt1 * 1.5);
  kit::installTextScaler(&window, nullptr);
  EXPECT_EQ(fab->sizeHint().width(), widthAt1);
  EXPECT_EQ(purplePixels(), badgeAt1);
}

}  // namespace app::test
