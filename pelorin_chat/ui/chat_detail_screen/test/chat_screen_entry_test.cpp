// Where a freshly opened chat comes to rest, over the real controller with
// the FakeClock: a divider that fits causes no scroll; a far anchor re-centres
// the list and then animates 320 and 140 ms; the correction rounds keep a
// drift under 48 px, animate one of 48 px or more and stop after a user scroll
// of more than 50 px; 200 messages of the first load move no visible row until
// the glide, which stops with the divider at the top or re-anchors at the
// tail; a scroll before the glide leaves the hold; no hold in search; no
// anchor after an own send; a moved tentative anchor is brought into view
// again; the stuck-unread heal marks the server's unread list; a run of unread
// longer than the tail page is paged back to its first message.
#include <gtest/gtest.h>

#include <QWheelEvent>

#include "app_core_kit/fire_and_forget.h"

#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "ui/chat_detail_screen/chat_screen_model.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kEntryBaseMicros = 1768464000000000LL;  // 2026-01-15T08:00:00Z

QString entryId(int i) { return QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')); }

// Message i of the chat, one a minute; those from `unreadFrom` on are delivered, not read.
vcapp::ChatMessage entryMessage(int i, int unreadFrom) {
  vcapp::ChatMessage m;
  m.id = entryId(i);
  m.text = QStringLiteral("Message %1").arg(i);
  m.userId = QStringLiteral("u1");
  m.created = ApiDateTime::utc(kEntryBaseMicros + i * kMinuteMicros);
  m.updated = m.created;
  m.state = i >= unreadFrom ? ChatMessageState::delivered : ChatMessageState::read;
  return m;
}

struct ChatSetup {
  int cachedFrom = 0, cachedTo = 0;  // the document caches messages [cachedFrom, cachedTo)
  int serverTotal = 0;               // the tail page answers [0, serverTotal)
  int unreadFrom = 1 << 20;
  int unreadCount = 0;
  bool serverReadAll = false;  // the tail page answers every message read
  bool paged = false;          // the tail page is the newest 30; older pages 30 each before a date
};

std::string document(const ChatSetup& s) {
  std::string messages;
  for (int i = s.cachedFrom; i < s.cachedTo; ++i) {
    const vcapp::ChatMessage m = entryMessage(i, s.unreadFrom);
    if (!messages.empty()) messages += ",";
    messages += R"({"id": ")" + m.id->toStdString() + R"(", "chatId": "d", "userId": "u1", "text": ")" +
                m.text->toStdString() + R"(", "sentAt": ")" + m.created.toIso8601().toStdString() +
                R"(", "state": ")" + (m.state == ChatMessageState::read ? "Read" : "Delivered") + R"("})";
  }
  return R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
    "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": )" +
         std::to_string(s.unreadCount) + R"(, "lastMessageAt": "2026-01-15T11:00:00.000Z"}],
    "messages": [)" +
         messages + "]}";
}

class ChatScreenEntry : public ChatScreenTest {
 protected:
  // The screen and the controller go after this fixture's members: a read mark
  // they send on their way out is no longer recorded.
  ~ChatScreenEntry() override {
    api.SetChatMessagesState.answer = [](const QStringList&, ChatMessageState) {
      return vcapp::SetChatMessagesStateResponse{};
    };
  }

  void startWith(const ChatSetup& s) {
    setup = s;
    const std::string doc = document(s);
    startFromJson(doc.c_str());
    api.GetLastChatMessages.answer = [this](const QString&) {
      QList<vcapp::ChatMessage> page;
      const int from = setup.paged ? std::max(0, setup.serverTotal - 30) : 0;
      for (int i = from; i < setup.serverTotal; ++i) page.append(entryMessage(i, setup.serverReadAll ? 1 << 20 : setup.unreadFrom));
      return vcapp::GetLastChatMessagesResponse{.list = page};
    };
    api.GetChatMessagesBeforeDate.answer = [this](const QString&, const ApiDateTime& before) {
      QList<vcapp::ChatMessage> page;
      for (int i = setup.serverTotal - 1; i >= 0 && page.size() < 30; --i) {
        const vcapp::ChatMessage m = entryMessage(i, setup.unreadFrom);
        if (m.created.microsecondsSinceEpoch() < before.microsecondsSinceEpoch()) page.prepend(m);
      }
      return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
    };
    api.SetChatMessagesState.answer = [this](const QStringList& ids, ChatMessageState state) {
      marks.append({ids, state});
      return vcapp::SetChatMessagesStateResponse{};
    };
  }

  ChatScreenFields& fields() { return screen->fields(); }
  TimelineViewport& view() { return *screen->viewport(); }
  ChatEntryAnchoring& entry() { return screen->entryAnchoring(); }
  // The divider's top edge in the viewport; none while it is not built.
  std::optional<qreal> dividerTop() {
    const std::optional<QRectF> r = view().rowRect(TimelineItemBuilder::kUnreadDividerKey);
    return r ? std::optional<qreal>(r->top()) : std::nullopt;
  }
  std::optional<qreal> rowTop(int i) {
    const std::optional<QString> key = screen->timeline().bubbleKeyOf(entryId(i));
    if (!key) return std::nullopt;
    const std::optional<QRectF> r = view().rowRect(*key);
    return r ? std::optional<qreal>(r->top()) : std::nullopt;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) pumpFrame();
  }
  // Opens the chat and lets the first load and the entry settle run.
  void openAndSettle() {
    screen = open(QStringLiteral("d"));
    frames(4);
    advance(500ms);
    frames(2);
  }

  ChatSetup setup;
  ChatDetailScreen* screen = nullptr;
  struct Mark {
    QStringList ids;
    ChatMessageState state;
  };
  QList<Mark> marks;
};

TEST_F(ChatScreenEntry, ADividerThatFitsCausesNoScrollAndCountsAsSettled) {
  startWith({.cachedFrom = 0, .cachedTo = 8, .serverTotal = 8, .unreadFrom = 5, .unreadCount = 3});
  screen = open(QStringLiteral("d"));
  pumpFrame();
  EXPECT_EQ(fields()._unreadAnchorId, entryId(5));
  EXPECT_EQ(fields()._unreadBlockIds, (QSet<QString>{entryId(5), entryId(6), entryId(7)}));
  pumpFrame();
  EXPECT_TRUE(fields()._initialUnreadSettled);
  frames(3);
  advance(3s);
  EXPECT_EQ(view().offset(), 0);
  EXPECT_EQ(fields()._centerEpoch, 0);
  EXPECT_EQ(entry().correctionAnimations(), 0);
  ASSERT_TRUE(dividerTop());
  // The hold ended after the first load without moving the list.
  EXPECT_FALSE(fields()._entryHoldId);
  EXPECT_FALSE(fields()._centerMessageId);
}

class ChatScreenFarAnchor : public ChatScreenEntry {
 protected:
  // 200 cached messages, the newest 150 unread: the divider lies far above the built rows.
  void openFar() {
    startWith({.cachedFrom = 0, .cachedTo = 200, .serverTotal = 200, .unreadFrom = 50, .unreadCount = 150});
    screen = open(QStringLiteral("d"));
    const std::optional<QString> anchorKey = screen->timeline().bubbleKeyOf(entryId(50));
    ASSERT_TRUE(anchorKey);
    ASSERT_FALSE(view().isBuilt(*anchorKey));
    pumpFrame();
    ASSERT_EQ(fields()._unreadAnchorId, entryId(50));
  }
  // Runs the re-centring and both animations.
  void settleFar() {
    frames(4);  // the unread settle's frame, then the two frames of the re-anchoring
    ASSERT_EQ(fields()._centerEpoch, 1);
    ASSERT_EQ(fields()._centerMessageId, entryId(50));
    advance(320ms);
    advance(150ms);
    frames(1);
    ASSERT_FALSE(view().isAnimating());
    ASSERT_TRUE(dividerTop());
  }
};

TEST_F(ChatScreenFarAnchor, ReCentresOnTheAnchorThenAnimates320And140msUntilTheDividerIsAtTheTop) {
  openFar();
  // After its frame the unread settle finds the anchor message unbuilt and re-centres on it.
  frames(4);
  EXPECT_EQ(fields()._centerEpoch, 1);
  EXPECT_EQ(fields()._centerMessageId, entryId(50));
  EXPECT_FALSE(fields()._entryHoldId);  // re-anchoring ended the hold
  EXPECT_FALSE(fields()._reanchoring);
  ASSERT_TRUE(view().isAnimating());
  advance(304ms);
  EXPECT_TRUE(view().isAnimating());  // still the 320 ms one
  advance(16ms);                      // it ends and the 140 ms one starts
  advance(150ms);
  EXPECT_FALSE(view().isAnimating());
  ASSERT_TRUE(dividerTop());
  EXPECT_NEAR(*dividerTop(), 0, 0.5);
  EXPECT_TRUE(fields()._initialUnreadSettled);
  EXPECT_EQ(fields()._centerEpoch, 1);
}

struct DriftCase {
  const char* name;
  qreal drift;
  int corrections;
  bool backAtTop;
};

class ChatScreenDrift : public ChatScreenFarAnchor, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(ChatScreenDrift, CorrectionRoundsKeepSmallDriftCorrectLargeDriftAndStopAfterAUserScroll) {
  const DriftCase& c = GetParam();
  {
    openFar();
    settleFar();
    const qreal settled = view().offset();
    view().jumpTo(settled + c.drift);
    advance(300ms);  // round 1
    EXPECT_EQ(entry().correctionAnimations(), c.corrections);
    if (c.corrections) {
      EXPECT_TRUE(view().isAnimating());
      advance(200ms);  // the 180 ms correction
      EXPECT_FALSE(view().isAnimating());
    }
    advance(3s);  // rounds 2 and 3
    frames(1);
    EXPECT_EQ(entry().correctionAnimations(), c.corrections);
    if (c.backAtTop) {
      EXPECT_NEAR(*dividerTop(), 0, 0.5);
    } else {
      EXPECT_NEAR(view().offset(), settled + c.drift, 0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drifts, ChatScreenDrift,
                         ::testing::Values(DriftCase{"under 48 px stays", 40, 0, false},
                                           DriftCase{"48 px or more animates 180 ms", 49, 1, true},
                                           DriftCase{"over 50 px stops the rounds", 60, 0, false}));

class ChatScreenHold : public ChatScreenEntry {
 protected:
  // 30 cached read messages; the first load brings 200 newer ones, unread when `unread`.
  void openWithNewer(bool unread) {
    startWith({.cachedFrom = 0, .cachedTo = 30, .serverTotal = 230, .unreadFrom = unread ? 30 : 1 << 20,
               .unreadCount = unread ? 200 : 0});
    screen = open(QStringLiteral("d"));
    ASSERT_TRUE(rowTop(29));
    newestCachedTop = *rowTop(29);
    pumpFrame();  // the hold is armed, the first load merges the 200
    ASSERT_EQ(controller->chatMessagesInTimeline(QStringLiteral("d")).size(), 230);
    ASSERT_EQ(fields()._entryHoldId, entryId(29));
    ASSERT_EQ(fields()._centerMessageId, entryId(29));
    ASSERT_LT(view().minScrollExtent(), -1000);
  }
  qreal newestCachedTop = 0;
};

TEST_F(ChatScreenHold, NewerMessagesMoveNoVisibleRowThenTheGlideStopsWithTheDividerAtTheTop) {
  openWithNewer(true);
  EXPECT_EQ(*rowTop(29), newestCachedTop);  // 0 px
  EXPECT_EQ(view().offset(), 0);
  frames(2);  // the queued settle takes the anchor among the new messages, then glides
  EXPECT_EQ(fields()._unreadAnchorId, entryId(30));
  EXPECT_FALSE(fields()._unreadAnchorTentative);
  EXPECT_EQ(*rowTop(29), newestCachedTop);
  ASSERT_TRUE(fields()._entryGliding);
  ASSERT_TRUE(view().isAnimating());
  advance(320ms);
  frames(2);
  EXPECT_FALSE(fields()._entryGliding);
  ASSERT_TRUE(dividerTop());
  EXPECT_NEAR(*dividerTop(), 0, 1);
  // The hold is left, the list stays centred on the held message.
  EXPECT_FALSE(fields()._entryHoldId);
  EXPECT_EQ(fields()._centerMessageId, entryId(29));
  EXPECT_EQ(fields()._centerEpoch, 0);
  EXPECT_TRUE(fields()._initialUnreadSettled);
}

TEST_F(ChatScreenHold, WithoutADividerTheGlideReachesTheNewestEndAndReAnchorsAtTheTail) {
  openWithNewer(false);
  EXPECT_EQ(*rowTop(29), newestCachedTop);
  frames(2);
  ASSERT_TRUE(fields()._entryGliding);
  advance(320ms);
  frames(2);
  EXPECT_FALSE(fields()._entryGliding);
  EXPECT_FALSE(fields()._entryHoldId);
  EXPECT_FALSE(fields()._centerMessageId);
  EXPECT_EQ(fields()._centerEpoch, 1);
  EXPECT_EQ(view().offset(), 0);
  EXPECT_EQ(view().minScrollExtent(), 0);
  ASSERT_TRUE(rowTop(229));  // the newest message at the bottom
}

TEST_F(ChatScreenHold, AScrollOfMoreThanOnePixelBeforeTheGlideLeavesTheHold) {
  openWithNewer(true);
  QWheelEvent wheel(QPointF(100, 100), view().mapToGlobal(QPointF(100, 100)), QPoint(0, 5), QPoint(0, 5), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view(), &wheel);
  advance(200ms);  // the wheel gesture ends
  frames(3);
  advance(1s);
  EXPECT_FALSE(fields()._entryGliding);
  EXPECT_FALSE(fields()._entryHoldId);
  EXPECT_EQ(fields()._centerMessageId, entryId(29));
  EXPECT_EQ(view().offset(), 5);
}

TEST_F(ChatScreenEntry, NoHoldInSearch) {
  startWith({.cachedFrom = 0, .cachedTo = 30, .serverTotal = 230});
  screen = open(QStringLiteral("d"));
  fields()._searchMode = true;
  pumpFrame();
  EXPECT_FALSE(fields()._entryHoldId);
  EXPECT_FALSE(fields()._centerMessageId);
}

TEST_F(ChatScreenEntry, NoUnreadAnchorIsTakenAfterAnOwnMessageWasSentHere) {
  startWith({.cachedFrom = 0, .cachedTo = 8, .serverTotal = 8, .unreadFrom = 5, .unreadCount = 3});
  screen = open(QStringLiteral("d"));
  screen->ownMessageAdded();
  frames(3);
  EXPECT_FALSE(fields()._unreadAnchorId);
  entry()._syncUnreadDividerAnchorFromCache();
  EXPECT_FALSE(fields()._unreadAnchorId);
  EXPECT_FALSE(dividerTop());
}

TEST_F(ChatScreenEntry, ATentativeAnchorThatMovesAfterTheTailLoadIsBroughtIntoViewAgain) {
  // 40 unread on the server, only the newest 5 cached before the tail was loaded in this run.
  startWith({.cachedFrom = 55, .cachedTo = 60, .serverTotal = 60, .unreadFrom = 20, .unreadCount = 40});
  screen = open(QStringLiteral("d"));
  frames(6);
  // The entry batches: the block of the tentative anchor, then the moved one's (after the pages back to the
  // first unread, however many turns they take on a busy machine).
  ASSERT_TRUE(settleUntil([&] {
    pumpFrame();
    return marks.size() >= 2;
  }));
  QStringList cached;
  for (int i = 55; i < 60; ++i) cached << entryId(i);
  EXPECT_EQ(marks[0].ids, cached);
  QSet<QString> moved;
  for (qsizetype i = 1; i < marks.size(); ++i) moved.unite(QSet<QString>(marks[i].ids.begin(), marks[i].ids.end()));
  for (int i = 20; i < 55; ++i) EXPECT_TRUE(moved.contains(entryId(i))) << i;
  EXPECT_EQ(fields()._unreadAnchorId, entryId(20));
  EXPECT_FALSE(fields()._unreadAnchorTentative);
  EXPECT_EQ(fields()._unreadBlockIds.size(), 40);
  advance(320ms);
  advance(150ms);
  frames(2);
  ASSERT_TRUE(dividerTop());
  EXPECT_NEAR(*dividerTop(), 0, 0.5);
}

QCoro::Task<> loadTail(AppController* controller) {
  QCoro::Task<ErrorText> load = controller->loadChatTail(QStringLiteral("d"));
  co_await std::move(load);
}

QCoro::Task<> awaitThenFlag(QCoro::Task<> wait, bool* ended) {
  co_await std::move(wait);
  *ended = true;
}

// A wait for a frame or for the end of an animation ends even when the screen
// goes first (else its coroutine frame leaks).
TEST_F(ChatScreenEntry, AFrameOrAnimationWaitEndsWhenTheScreenGoesFirst) {
  startWith({.cachedFrom = 0, .cachedTo = 200, .serverTotal = 200});
  screen = open(QStringLiteral("d"));
  frames(4);
  advance(3s);
  frames(2);
  bool frameEnded = false, animationEnded = false;
  QCoro::Task<> animation = entry()._animateListTo(320ms, view().offset() + 500);
  fireAndForget(awaitThenFlag(std::move(animation), &animationEnded), QStringLiteral("test/animation"));
  ASSERT_TRUE(view().isAnimating());
  QCoro::Task<> frame = entry()._afterNextFrame();
  fireAndForget(awaitThenFlag(std::move(frame), &frameEnded), QStringLiteral("test/frame"));
  closeTop();
  settle();
  EXPECT_TRUE(frameEnded);
  EXPECT_TRUE(animationEnded);
}

struct LongRunCase {
  const char* name;
  int cachedFrom, cachedTo;
  bool tailLoaded;  // the chat's tail was loaded in this run before it opens
};

class ChatScreenLongUnreadRun : public ChatScreenEntry, public ::testing::WithParamInterface<LongRunCase> {};

// 40 unread of 60 on the server, more than the tail page of 30 brings: the
// divider stands above the first of the 40, whose block is marked read.
TEST_P(ChatScreenLongUnreadRun, TheLoadPagesBackToTheFirstUnreadAndTheDividerStandsAboveIt) {
  const LongRunCase& c = GetParam();
  {
    startWith({.cachedFrom = c.cachedFrom, .cachedTo = c.cachedTo, .serverTotal = 60, .unreadFrom = 20,
               .unreadCount = 40, .paged = true});
    if (c.tailLoaded) {
      fireAndForget(loadTail(controller.get()), QStringLiteral("test/loadChatTail"));
      settle();
      ASSERT_TRUE(controller->isChatTailLoaded(QStringLiteral("d")));
    }
    screen = open(QStringLiteral("d"));
    frames(4);
    runFrames(40);  // the settle, its correction rounds
    EXPECT_EQ(fields()._unreadAnchorId, entryId(20));
    EXPECT_EQ(fields()._unreadBlockIds.size(), 40);
    EXPECT_TRUE(fields()._initialUnreadSettled);
    EXPECT_TRUE(entry().entrySettleOver());
    EXPECT_LE(api.GetChatMessagesBeforeDate.calls.size(), 2u);
    // The divider's row: below message 19, above message 20, at the top of the list.
    const std::optional<QRectF> divider = view().rowRect(TimelineItemBuilder::kUnreadDividerKey);
    ASSERT_TRUE(divider);
    ASSERT_TRUE(rowTop(20));
    EXPECT_NEAR(divider->top(), 0, 1);
    EXPECT_LE(divider->bottom(), *rowTop(20) + 0.5);
    if (const std::optional<QString> key = screen->timeline().bubbleKeyOf(entryId(19))) {
      if (const std::optional<QRectF> above = view().rowRect(*key)) {
        EXPECT_LE(above->bottom(), divider->top() + 0.5);
      }
    }
    // The server was told the 40 were read while the chat is open, and nothing else.
    QSet<QString> read;
    for (const Mark& m : marks) {
      if (m.state == ChatMessageState::read) read.unite(QSet<QString>(m.ids.begin(), m.ids.end()));
    }
    QSet<QString> forty;
    for (int i = 20; i < 60; ++i) forty.insert(entryId(i));
    EXPECT_EQ(read, forty);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatScreenLongUnreadRun,
                         ::testing::Values(LongRunCase{"thirty of the forty cached, the tail loaded", 30, 60, true},
                                           LongRunCase{"thirty of the forty cached", 30, 60, false},
                                           LongRunCase{"nothing cached", 0, 0, false}));

struct StuckCase {
  const char* name;
  int unreadFrom;
  bool serverReadAll;
  bool healed;
};

class ChatScreenStuckUnread : public ChatScreenEntry, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(ChatScreenStuckUnread, AServerUnreadCountNoCachedMessageExplainsMarksTheServersUnreadList) {
  const StuckCase& c = GetParam();
  {
    startWith({.cachedFrom = 0, .cachedTo = 40, .serverTotal = 40, .unreadFrom = c.unreadFrom, .unreadCount = 3,
               .serverReadAll = c.serverReadAll});
    // The server's three unread lie older than anything cached.
    const QStringList older{"x1", "x2", "x3"};
    api.GetChatUnreadMessages.answer = [older](const QString&) {
      QList<vcapp::ChatMessage> list;
      for (int i = 0; i < older.size(); ++i) {
        vcapp::ChatMessage m = entryMessage(0, 1 << 20);
        m.id = older[i];
        m.created = ApiDateTime::utc(kEntryBaseMicros - (older.size() - i) * kMinuteMicros);
        m.state = ChatMessageState::delivered;
        list.append(m);
      }
      return vcapp::GetChatUnreadMessagesResponse{.list = list};
    };
    screen = open(QStringLiteral("d"));
    frames(4);
    bool healed = false;
    for (const Mark& m : marks) {
      healed |= m.ids == older && m.state == ChatMessageState::read;
      EXPECT_FALSE(m.ids.size() > 1 && m.ids.contains(entryId(10))) << "cached read messages sent again";
    }
    EXPECT_EQ(healed, c.healed);
    if (c.healed) {
      EXPECT_EQ((*findChatById(controller->data(), QStringLiteral("d")))->unreadCount, 0);
    } else {
      for (const Mark& m : marks) EXPECT_EQ(m.ids, QStringList{entryId(39)});  // only the unread one, by the entry batch
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatScreenStuckUnread,
                         ::testing::Values(StuckCase{"every cached incoming message read", 1 << 20, false, true},
                                           StuckCase{"one unread cached", 39, false, false},
                                           // The entry batch read it and the tail says so: the block explained the count.
                                           StuckCase{"one unread cached, read by the entry batch", 39, true, false}));

}  // namespace
}  // namespace app::test
