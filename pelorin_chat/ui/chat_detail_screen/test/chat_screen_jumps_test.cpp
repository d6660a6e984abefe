// Jumps over the real controller with the FakeClock, in a chat of one-line
// messages (rows of one height): a fully visible target only flashes; a
// second jump during a first is ignored; the back stack's push, pop and
// button; a target more than 50 pages back ends with "Nothing found" or
// silence; the oldest cached message lands on the head; a reply quote tap
// jumps and the back chip returns; the target's bubble flashes (again from
// full strength on a second jump) and its sidecar jumps back, hidden while
// another jump runs; the notification jump (another chat's
// stays, a reaction's message id from the cache, neither: only a reload);
// the unread button (a cached anchor, the 15 s time-out, an empty list).
#include <gtest/gtest.h>

#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "models/message_meta.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_fab_view.h"
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPage = 30;

QString jumpId(int i) { return minuteId('j', i); }

vcapp::ChatMessage jumpMessage(int i, std::optional<int> replyTo = std::nullopt) {
  vcapp::ChatMessage m = minuteMessage('j', i, QStringLiteral("Message %1").arg(i));
  if (replyTo) {
    m.meta = ReplyMessageMeta::buildMetaJson(DateTime::utc(kMinuteBaseMicros + *replyTo * kMinuteMicros), jumpId(*replyTo));
  }
  return m;
}

class ChatScreenJumps : public ChatScreenTest {
 protected:
  // The server holds `total` messages, one a minute; the document caches the newest `cached`.
  void startWith(int total, int cached) {
    serverTotal = total;
    std::string messages;
    for (int i = total - cached; i < total; ++i) {
      const vcapp::ChatMessage m = jumpMessage(i);
      if (!messages.empty()) messages += ",";
      messages += R"({"id": ")" + m.id->toStdString() + R"(", "chatId": "d", "userId": "u1", "text": ")" +
                  m.text->toStdString() + R"(", "sentAt": ")" + m.created.toIso8601().toStdString() +
                  R"(", "state": "Read"})";
    }
    const std::string doc = R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
      "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T11:00:00.000Z"},
                {"id": "e", "title": "Erin", "type": "P2P", "participantIds": ["me", "u2"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
      "messages": [)" + messages + "]}";
    startFromJson(doc.c_str());
    api.GetLastChatMessages.answer = [this](const QString&) {
      QList<vcapp::ChatMessage> page;
      for (int i = std::max(0, serverTotal - kPage); i < serverTotal; ++i) page.append(message(i));
      return vcapp::GetLastChatMessagesResponse{.list = page};
    };
    api.GetChatMessagesBeforeDate.answer = [this](const QString&, const ApiDateTime& before) {
      ++pagesLoaded;
      QList<vcapp::ChatMessage> page;
      for (int i = serverTotal - 1; i >= 0 && page.size() < kPage; --i) {
        if (jumpMessage(i).created.microsecondsSinceEpoch() < before.microsecondsSinceEpoch()) page.prepend(message(i));
      }
      return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
    };
    api.GetChatMessage.answer = [this](const QString&, const QString& id) {
      calls << "api.GetChatMessage " + id;
      vcapp::GetChatMessageResponse reply;
      for (int i = 0; fetchById && i < serverTotal; ++i) {
        if (jumpId(i) == id) reply.message = message(i);
      }
      return reply;
    };
  }
  vcapp::ChatMessage message(int i) const {
    const auto reply = replies.constFind(i);
    return reply == replies.constEnd() ? jumpMessage(i) : jumpMessage(i, *reply);
  }

  void openAndSettle() {
    screen = ChatScreenTest::openAndSettle(QStringLiteral("d"));
  }
  void run(int rounds = 12) { runFrames(rounds); }
  ChatScreenFields& f() { return screen->fields(); }
  ChatJumps& jumps() { return screen->jumps(); }
  TimelineViewport& view() { return *screen->viewport(); }
  void jump(int i, ChatJumps::JumpOptions options = {}) {
    fireAndForget(jumps()._jumpToMessage(jumpId(i), options), QStringLiteral("test/jump"));
  }
  BubbleVisibility visibility(int i) { return jumps().visibilityOf(jumpId(i)); }
  QList<QWidget*> buttons() { return screen->floatingButtons().dueButtons(); }
  bool backButtonDue() { return buttons().contains(screen->floatingButtons().backToReplyButton()); }
  std::optional<QString> hint() { return screen->composerParts()._holdHint; }

  int serverTotal = 0;
  int pagesLoaded = 0;
  bool fetchById = false;
  QHash<int, int> replies;  // message -> the message it replies to
  ChatDetailScreen* screen = nullptr;
};

TEST_F(ChatScreenJumps, AFullyVisibleTargetOnlyFlashesForThreeSecondsAndPushesNothing) {
  startWith(40, 40);
  openAndSettle();
  ASSERT_EQ(visibility(38), BubbleVisibility::full);
  const int pages = pagesLoaded;
  jump(38);
  pumpFrame();
  EXPECT_EQ(f()._flashMessageId, jumpId(38));
  EXPECT_EQ(f()._flashDurationMs, 3000);
  EXPECT_EQ(f()._lastJumpTargetId, jumpId(38));
  EXPECT_TRUE(f()._replyJumpStack.isEmpty());
  EXPECT_FALSE(f()._jumpInFlight);
  EXPECT_EQ(pagesLoaded, pages);
  advance(2900ms);
  EXPECT_EQ(f()._flashMessageId, jumpId(38));
  advance(200ms);
  EXPECT_FALSE(f()._flashMessageId.has_value());
  // Flashed once: the flash helper alone does not light it again, a jump re-arms it.
  jumps()._flashAnchor(jumpId(38));
  EXPECT_FALSE(f()._flashMessageId.has_value());
  jump(38);
  EXPECT_EQ(f()._flashMessageId, jumpId(38));
}

TEST_F(ChatScreenJumps, AListScrollWaitsForTheEndOfItsOwnAnimationOnly) {
  startWith(120, 120);
  openAndSettle();
  TimelineViewport& v = view();
  ASSERT_GT(v.maxScrollExtent() - v.minScrollExtent(), 400);
  v.animateTo(v.maxScrollExtent(), 2000ms, QEasingCurve(QEasingCurve::Linear));
  advance(500ms);
  ASSERT_TRUE(v.isAnimating());
  ASSERT_GT(v.offset() - v.minScrollExtent(), 1);
  QCoro::Task<> scroll = screen->entryAnchoring()._animateListTo(300ms, v.minScrollExtent());
  // The earlier animation's stop, emitted as this one starts, does not end the wait.
  QCoreApplication::processEvents();
  EXPECT_FALSE(scroll.isReady());
  // Cut short, then its successor cut short too, in one turn: the wait ends once, and the
  // second queued end finds it over.
  v.animateTo(v.maxScrollExtent(), 300ms);
  v.jumpTo(v.minScrollExtent());
  QCoreApplication::processEvents();
  EXPECT_TRUE(scroll.isReady());
  QCoreApplication::processEvents();
}

TEST_F(ChatScreenJumps, ASecondJumpDuringAFirstIsIgnored) {
  startWith(200, 30);
  openAndSettle();
  api.GetChatMessagesBeforeDate.hold();
  jump(10);
  EXPECT_TRUE(f()._jumpInFlight);
  jump(20);
  EXPECT_EQ(jumps().jumpsStarted(), 1);
  api.GetChatMessagesBeforeDate.release();
  run(20);
  EXPECT_FALSE(f()._jumpInFlight);
  EXPECT_EQ(f()._lastJumpTargetId, jumpId(10));
}

TEST_F(ChatScreenJumps, TheBackStackPushesTheNewestVisibleMessageAndPopsWithoutPushing) {
  startWith(200, 200);
  openAndSettle();
  // Scrolled up a little: the newest visible message is not the chat's newest.
  view().jumpTo(300);
  pumpFrame();
  const std::optional<QString> newestVisible = jumps()._topMostVisibleMessageId();
  ASSERT_TRUE(newestVisible.has_value());
  ASSERT_NE(*newestVisible, jumpId(199));
  jump(40);
  run();
  EXPECT_EQ(f()._replyJumpStack, QStringList{*newestVisible});
  EXPECT_EQ(f()._lastJumpTargetId, jumpId(40));
  EXPECT_EQ(visibility(40), BubbleVisibility::full);
  EXPECT_EQ(f()._flashMessageId, jumpId(40));
  // The target in view: its sidecar serves, not the button.
  EXPECT_FALSE(backButtonDue());
  // Scrolled away from the target: the button shows.
  view().jumpTo(view().offset() + 3 * view().height());
  pumpFrame();
  EXPECT_TRUE(f()._backToReplyFabShown);
  ASSERT_TRUE(backButtonDue());
  ChatFabView* back = screen->floatingButtons().backToReplyButton();
  back->tapAt(back->body().center());
  run();
  EXPECT_TRUE(f()._replyJumpStack.isEmpty());
  EXPECT_EQ(f()._lastJumpTargetId, newestVisible);
  EXPECT_NE(visibility(newestVisible->mid(1).toInt()), BubbleVisibility::none);
  EXPECT_FALSE(backButtonDue());
}

TEST_F(ChatScreenJumps, AReplyQuoteTapJumpsThroughLoadedPagesAndTheBackChipReturns) {
  // The newest message replies to one 150 messages back, far beyond the cache.
  replies.insert(299, 149);
  startWith(300, 0);  // the first load brings the newest page with the reply
  openAndSettle();
  ASSERT_EQ(visibility(299), BubbleVisibility::full);
  const std::optional<QString> key = screen->timeline().bubbleKeyOf(jumpId(299));
  ASSERT_TRUE(key);
  const auto [row, layout] = view().builtRow(*key);
  ASSERT_TRUE(row && layout);
  const QRectF quote = bubbleGeometry(*layout).replyQuote;
  ASSERT_FALSE(quote.isEmpty());
  const QPointF at = view().rowRect(*key)->topLeft() + quote.center();
  QTest::mouseClick(&view(), Qt::LeftButton, {}, at.toPoint());
  run(20);
  EXPECT_EQ(f()._lastJumpTargetId, jumpId(149));
  EXPECT_NE(visibility(149), BubbleVisibility::none);
  // The hint date loaded the page around the target at once.
  EXPECT_LE(pagesLoaded, 3);
  EXPECT_EQ(f()._replyJumpStack.size(), 0);  // the newest message was the newest visible one
}

TEST_F(ChatScreenJumps, AReplyQuoteTapFlashesTheTargetsBubbleWhoseSidecarJumpsBack) {
  // The newest page (from the server) replies to a message far back.
  for (int i = 150; i < 200; ++i) replies.insert(i, 40);
  startWith(200, 0);
  openAndSettle();
  view().jumpTo(300);
  pumpFrame();
  const std::optional<QString> start = jumps()._topMostVisibleMessageId();
  ASSERT_TRUE(start && *start != jumpId(199));
  const auto builtBubble = [this](const QString& id) -> std::pair<const MessageBubbleRow*, const TimelineRowLayout*> {
    const std::optional<QString> key = screen->timeline().bubbleKeyOf(id);
    if (!key) return {nullptr, nullptr};
    const auto [row, layout] = view().builtRow(*key);
    return {dynamic_cast<const MessageBubbleRow*>(row), layout};
  };
  const auto [quoting, quotingLayout] = builtBubble(*start);
  ASSERT_TRUE(quoting && quotingLayout);
  EXPECT_EQ(quoting->inputs().flashKey, 0);
  ASSERT_FALSE(bubbleGeometry(*quotingLayout).replyQuote.isEmpty());
  const QPointF quote = view().rowRect(*screen->timeline().bubbleKeyOf(*start))->topLeft() +
                        bubbleGeometry(*quotingLayout).replyQuote.center();
  QTest::mouseClick(&view(), Qt::LeftButton, {}, quote.toPoint());
  run(20);
  ASSERT_EQ(f()._lastJumpTargetId, jumpId(40));
  ASSERT_EQ(f()._replyJumpStack, QStringList{*start});

  // The target's bubble flashes and carries the sidecar (one jump: no badge).
  const auto [target, targetLayout] = builtBubble(jumpId(40));
  ASSERT_TRUE(target && targetLayout);
  EXPECT_EQ(target->inputs().flashKey, f()._flashSeq);
  EXPECT_EQ(target->inputs().flashDurationMs, 3000);
  EXPECT_GT(target->nextFrameInMs(*targetLayout), 0);
  const MessageBubbleGeometry& g = bubbleGeometry(*targetLayout);
  ASSERT_FALSE(g.jumpBack.isEmpty());
  EXPECT_TRUE(g.jumpBackBadge.isEmpty());
  const auto [other, otherLayout] = builtBubble(jumpId(39));
  ASSERT_TRUE(other && otherLayout);
  EXPECT_EQ(other->inputs().flashKey, 0);
  EXPECT_TRUE(bubbleGeometry(*otherLayout).jumpBack.isEmpty());

  // A second flash of the same bubble starts again from full strength.
  advance(2000ms);
  const int firstFlash = f()._flashSeq;
  jump(40);
  pumpFrame();
  const auto [again, againLayout] = builtBubble(jumpId(40));
  ASSERT_TRUE(again && againLayout);
  EXPECT_GT(again->inputs().flashKey, firstFlash);
  EXPECT_DOUBLE_EQ(anchorFlashOpacity(clock->monotonicMs() - again->inputs().flashStartMs, again->inputs().flashDurationMs), 0.18);

  // A tap on the sidecar jumps back to where the reply was tapped.
  const QPointF sidecar = view().rowRect(*screen->timeline().bubbleKeyOf(jumpId(40)))->topLeft() + g.jumpBack.center();
  QTest::mouseClick(&view(), Qt::LeftButton, {}, sidecar.toPoint());
  run(20);
  EXPECT_TRUE(f()._replyJumpStack.isEmpty());
  EXPECT_EQ(f()._lastJumpTargetId, start);
  EXPECT_NE(visibility(start->mid(1).toInt()), BubbleVisibility::none);
  const auto [back, backLayout] = builtBubble(*start);
  ASSERT_TRUE(back && backLayout);
  EXPECT_TRUE(bubbleGeometry(*backLayout).jumpBack.isEmpty());  // an empty stack: no sidecar
}

TEST_F(ChatScreenJumps, TheSidecarHidesWhileAnotherJumpRunsAndThenStandsAtTheNewTarget) {
  startWith(200, 100);
  openAndSettle();
  view().jumpTo(300);
  pumpFrame();
  jump(150);
  run();
  ASSERT_EQ(f()._lastJumpTargetId, jumpId(150));
  ASSERT_EQ(f()._replyJumpStack.size(), 1);
  const auto sidecarOf = [this](int i) -> std::optional<QRectF> {
    const std::optional<QString> key = screen->timeline().bubbleKeyOf(jumpId(i));
    if (!key) return std::nullopt;
    const auto [row, layout] = view().builtRow(*key);
    if (!row || !layout) return std::nullopt;
    return bubbleGeometry(*layout).jumpBack;
  };
  ASSERT_TRUE(sidecarOf(150));
  ASSERT_FALSE(sidecarOf(150)->isEmpty());

  // A jump to a message beyond the cache waits for its page: no sidecar meanwhile.
  api.GetChatMessagesBeforeDate.hold();
  jump(20);
  run();
  ASSERT_TRUE(f()._jumpInFlight);
  ASSERT_TRUE(sidecarOf(150));
  EXPECT_TRUE(sidecarOf(150)->isEmpty());

  api.GetChatMessagesBeforeDate.release();
  // The page comes, then the scroll to the target builds its row (however many frames a busy machine takes).
  ASSERT_TRUE(settleUntil([&] {
    run(1);
    return !f()._jumpInFlight && sidecarOf(20).has_value();
  }));
  ASSERT_EQ(f()._lastJumpTargetId, jumpId(20));
  EXPECT_FALSE(sidecarOf(20)->isEmpty());
}

TEST_F(ChatScreenJumps, ATargetBeyondFiftyPagesEndsWithNothingFoundOrSilence) {
  struct Case {
    bool notify;
    std::optional<QString> hint;
  };
  for (const Case& c : {Case{true, QStringLiteral("Nothing found")}, Case{false, std::nullopt}}) {
    SCOPED_TRACE(c.notify);
    startWith(30 + 52 * kPage, 30);
    openAndSettle();
    pagesLoaded = 0;
    jump(0, {.notifyOnMiss = c.notify});
    run(30);
    EXPECT_EQ(pagesLoaded, ChatJumps::kMaxPagesBack);
    EXPECT_TRUE(calls.contains("api.GetChatMessage " + jumpId(0)));
    EXPECT_FALSE(f()._jumpInFlight);
    EXPECT_EQ(hint(), c.hint);
    EXPECT_TRUE(f()._replyJumpStack.isEmpty());
    closeTop();
  }
}

TEST_F(ChatScreenJumps, TheOldestCachedMessageLandsOnTheHead) {
  startWith(120, 120);
  openAndSettle();
  jump(0);
  run();
  EXPECT_DOUBLE_EQ(view().offset(), view().maxScrollExtent());
  EXPECT_EQ(f()._lastJumpTargetId, jumpId(0));
}

TEST_F(ChatScreenJumps, APendingJumpForAnotherChatStaysInTheNotifier) {
  startWith(40, 40);
  push.pendingChatJumpNotifier.set(PendingChatJump{QStringLiteral("e"), QStringLiteral("x1"), std::nullopt});
  openAndSettle();
  ASSERT_TRUE(push.pendingChatJumpNotifier.value().has_value());
  EXPECT_EQ(push.pendingChatJumpNotifier.value()->chatId, QStringLiteral("e"));
  EXPECT_FALSE(jumps().takenJump().has_value());
}

TEST_F(ChatScreenJumps, AReactionNotificationTakesTheMessageFromTheCachedReactionOrOnlyReloads) {
  struct Case {
    const char* name;
    std::optional<QString> reactionMessageId;
    bool jumps;
  };
  for (const Case& c : {Case{"from the reaction", jumpId(20), true}, Case{"neither", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    startWith(200, 200);
    int reactionLoads = 0;
    api.GetChatUnreadReactions.answer = [&](const QString&) {
      ++reactionLoads;
      vcapp::ChatMessageReaction r;
      r.id = QStringLiteral("r1");
      r.messageId = c.reactionMessageId;
      r.symbol = QStringLiteral("👍");
      r.userId = QStringLiteral("u1");
      return vcapp::GetChatUnreadReactionsResponse{.list = QList<vcapp::ChatMessageReaction>{r}};
    };
    api.MarkReactionAsRead.answer = [&](const QString&, const QString& id) {
      calls << "api.MarkReactionAsRead " + id;
      return vcapp::MarkReactionAsReadResponse{};
    };
    push.pendingChatJumpNotifier.set(PendingChatJump{QStringLiteral("d"), std::nullopt, QStringLiteral("r1")});
    openAndSettle();
    run();
    EXPECT_FALSE(push.pendingChatJumpNotifier.value().has_value());
    EXPECT_GE(reactionLoads, 2);  // the cache was empty, then the reload after the jump
    if (c.jumps) {
      EXPECT_EQ(f()._lastJumpTargetId, jumpId(20));
      EXPECT_NE(visibility(20), BubbleVisibility::none);
      EXPECT_TRUE(f()._replyJumpStack.isEmpty());  // no back anchor from a notification
      EXPECT_TRUE(calls.contains("api.MarkReactionAsRead r1"));
    } else {
      EXPECT_FALSE(f()._lastJumpTargetId.has_value());
      EXPECT_EQ(jumps().jumpsStarted(), 0);
    }
    closeTop();
  }
}

// ---- the unread button ----

class ChatScreenUnreadJump : public ChatScreenJumps {
 protected:
  void startUnread(int unreadCount, bool cacheUnread) {
    startWith(200, cacheUnread ? 200 : 60);
    fetchUnreadCalls = 0;
    api.GetChatUnreadMessages.answer = [this](const QString&) {
      ++fetchUnreadCalls;
      QList<vcapp::ChatMessage> list;
      for (int i = serverTotal - unread; i < serverTotal; ++i) list.append(jumpMessage(i));
      return vcapp::GetChatUnreadMessagesResponse{.list = list};
    };
    api.SetChatMessagesState.answer = [](const QStringList&, ChatMessageState) { return vcapp::SetChatMessagesStateResponse{}; };
    unread = unreadCount;
  }
  int unread = 0;
  int fetchUnreadCalls = 0;
};

TEST_F(ChatScreenUnreadJump, ACachedAnchorSkipsTheServersUnreadList) {
  startUnread(3, true);
  openAndSettle();
  f()._unreadAnchorId = jumpId(20);
  f()._initialUnreadCount = 5;
  fireAndForget(jumps()._jumpToFirstUnread(), QStringLiteral("test/unread"));
  run();
  EXPECT_EQ(fetchUnreadCalls, 0);
  EXPECT_EQ(f()._initialUnreadCount, 0);
  EXPECT_FALSE(f()._unreadFabBusy);
  EXPECT_NE(visibility(20), BubbleVisibility::none);
}

TEST_F(ChatScreenUnreadJump, TheServersListIsPlacedFlashedAndMarkedOrItsFailuresShown) {
  struct Case {
    const char* name;
    int unread;
    bool hold;
    std::optional<QString> sheet;
    std::optional<QString> pill;
  };
  for (const Case& c : {Case{"found 150 back", 150, false, std::nullopt, std::nullopt},
                       Case{"empty list", 0, false, std::nullopt, QStringLiteral("Nothing found")},
                       Case{"over 15 s", 3, true, QStringLiteral("sheet API error"), std::nullopt}}) {
    SCOPED_TRACE(c.name);
    startUnread(c.unread, false);
    openAndSettle();
    f()._initialUnreadCount = 4;
    calls.clear();
    if (c.hold) api.GetChatUnreadMessages.hold();
    fireAndForget(jumps()._jumpToFirstUnread(), QStringLiteral("test/unread"));
    if (c.hold) {
      EXPECT_TRUE(f()._unreadFabBusy);
      advance(14900ms);
      EXPECT_TRUE(f()._unreadFabBusy);
      advance(200ms);
    }
    run(20);
    EXPECT_FALSE(f()._unreadFabBusy);
    EXPECT_EQ(calls.filter("sheet").value(0), c.sheet.value_or(QString()));
    EXPECT_EQ(hint(), c.pill);
    if (c.unread == 150) {
      EXPECT_EQ(f()._initialUnreadCount, 0);
      EXPECT_NE(visibility(50), BubbleVisibility::none);
      EXPECT_EQ(f()._flashMessageId, jumpId(50));
      ASSERT_FALSE(api.SetChatMessagesState.calls.empty());
    }
    if (c.hold) api.GetChatUnreadMessages.release();
    closeTop();
  }
}

}  // namespace
}  // namespace app::test
