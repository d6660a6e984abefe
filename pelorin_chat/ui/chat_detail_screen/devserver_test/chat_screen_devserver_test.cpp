// The chat screen on the devserver: alice signed in and subscribed, her
// controller started over the real SOAP client and her socket connected
// (the start's list load joins the rooms of all her chats). The room of the
// demo chat with Dana is left again, so that only the screen can join it;
// then the screen opens on that chat: its set-up joins the room at once, the
// devserver's socket server sees the "join", and the screen's first load
// brings the chat's newest messages into the state and onto the screen.
//
// Finding messages far back in the seeded 3,000-message chat with Dana: the
// deep search for the word only its oldest message holds pages to the end of
// the history and a tap on the match jumps there; the reply quote of one of
// the newest messages, whose message is 2,000 back, jumps there (loading the
// pages) and the back button returns to where the jump started.
//
// Opening at the unread divider: bob sends thirty messages while alice has no
// screen on the chat (her socket brings them into her cache); the chat opens
// with the divider at the top while its tail load waits 1.5 s, the same row
// stays on top once the load is in, and the devserver sees each of the thirty
// marked read once.
//
// Unread beyond the tail page: bob sends sixty before alice's program starts.
// The first load pages back until it holds the first of them: the divider
// stands above it and the sixty are the unread block, marked at entry, each
// once, and nothing again when the chat is left.
//
// The stuck-unread heal: ten unread older than the cache, every cached one
// read; opening the chat marks the ten the server counts, and it counts none.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

#include "alice_on_devserver.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "app_core_kit/fire_and_forget.h"
#include "models/message_meta.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

class ChatScreenDevserver : public AliceOnDevserver {
 protected:
  void TearDown() override {
    screen.reset();
    AliceOnDevserver::TearDown();
  }

  QStringList joinsOf(const QString& user) const {
    QStringList out;
    const auto s = server.stats();
    for (const auto& j : s["joins"]) {
      if (QString::fromStdString(j["user"].get<std::string>()) == user) out << QString::fromStdString(j["chat"].get<std::string>());
    }
    return out;
  }
  // The chat with Bob, once alice's socket has joined it, with what the seed left unread there read,
  // so that only the messages bob sends next are unread.
  QString bobChatWithNothingUnread() {
    if (!spinUntil([&] { return !chatIdNamed(QStringLiteral("Bob Brewer")).isEmpty(); })) return {};
    const QString chatId = chatIdNamed(QStringLiteral("Bob Brewer"));
    if (!spinUntil([&] { return joinsOf("alice").contains(chatId); })) return {};
    const std::optional<QList<ChatMessage>> seeded = devtest::await(controller->fetchChatUnreadMessages(chatId));
    if (!seeded) return {};
    QStringList seededIds;
    for (const ChatMessage& m : *seeded) seededIds << m->id;
    if (!seededIds.isEmpty()) devtest::await(controller->markIncomingReadByIds(chatId, seededIds));
    return chatId;
  }
  // Bob sends the texts into his chat with alice through the messenger service, as a client does.
  void bobSends(const QStringList& texts) {
    QStringList args{QStringLiteral(PELORIN_DEVSERVER_DIR "/tools/send_as.js"), QStringLiteral("--port"),
                     QString::number(server.port), QStringLiteral("--ca"), qEnvironmentVariable("PELORIN_CA_FILE"),
                     QStringLiteral("--login"), QStringLiteral("fx-bob"), QStringLiteral("--chat"),
                     QStringLiteral("Alice Archer"), QStringLiteral("--scope"), server.scope};
    QProcess bob;
    bob.start(QStringLiteral("node"), args + texts);
    ASSERT_TRUE(bob.waitForFinished(60000));
    ASSERT_EQ(bob.exitCode(), 0) << bob.readAllStandardError().toStdString();
  }
  // The ids of the messages in the devserver's copy of the chat whose texts start with the prefix, oldest first.
  QStringList serverIdsOf(const QString& chatId, const QString& prefix) {
    QStringList ids;
    for (const auto& m : server.control(QStringLiteral("chat-messages"), QStringLiteral("chat=") + chatId)) {
      if (m["text"].is_string() && QString::fromStdString(m["text"].get<std::string>()).startsWith(prefix)) {
        ids << QString::fromStdString(m["id"].get<std::string>());
      }
    }
    return ids;
  }
  // For each of the ids sent as read to the devserver, the sequence numbers of the calls that did.
  QHash<QString, QList<qint64>> readMarks(const QStringList& ids) {
    QHash<QString, QList<qint64>> seqs;
    const QRegularExpression id(QStringLiteral(">([^<>]+)</"));
    for (const auto& call : server.control(QStringLiteral("calls"))) {
      if (call["operation"].get<std::string>() != "SetChatMessagesState") continue;
      const QString body = QString::fromStdString(call["body"].get<std::string>());
      if (!body.contains(QStringLiteral(">Read<"))) continue;
      for (const auto& match : id.globalMatch(body)) {
        if (ids.contains(match.captured(1))) seqs[match.captured(1)] << call["seq"].get<qint64>();
      }
    }
    return seqs;
  }
  // What the devserver counts unread for alice in the chat.
  int unreadOnServer(const QString& chatId) {
    for (const auto& c : server.control(QStringLiteral("chat-list"), QStringLiteral("user=alice"))) {
      if (QString::fromStdString(c["id"].get<std::string>()) == chatId) return c["unread"].get<int>();
    }
    return -1;
  }
  qint64 lastCallSeq() {
    const auto calls = server.control(QStringLiteral("calls"));
    return calls.empty() ? 0 : calls.back()["seq"].get<qint64>();
  }
  // The screen on the chat as a window of its own; its set-up joins the chat's room.
  void showScreen(const QString& chatId) {
    screen = std::make_unique<ChatDetailScreen>(ChatDetailScreenArgs{.chatId = chatId}, *controller,
                                                  quiet.ports(*clock, [this](const QString& id) { socket->joinChat(id); }));
    screen->resize(900, 700);
    screen->show();
  }
  void expectSixtyUnreadBeyondTheTailMarkedAtEntryEachOnce(int olderPageDelayMs);
  std::unique_ptr<ChatDetailScreen> screen;
};

TEST_F(ChatScreenDevserver, OpeningTheSeededChatJoinsItsRoomAndShowsItsNewestMessages) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(QStringLiteral("Dana Dunn")).isEmpty(); }));
  const QString chatId = chatIdNamed(QStringLiteral("Dana Dunn"));
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").contains(chatId); })) << server.stats().dump();
  socket->leaveChat(chatId);
  // The server keeps every join; a slow start can reconnect once and join again on the new socket,
  // and a chat refresh of the start's background passes (the delta sync, an unread reconcile) joins
  // the room again when it ends after the leave: then it is left again, so that the screen opens on
  // a left room.
  qsizetype joinsBefore = 0;
  for (size_t leaves = 1;; ++leaves) {
    ASSERT_LE(leaves, 5u) << "the room is joined again after every leave";
    ASSERT_TRUE(spinUntil([&] { return server.stats()["leaves"].size() >= leaves; }));
    joinsBefore = joinsOf("alice").count(chatId);
    if (!socket->joinedChatIds().contains(chatId)) break;
    socket->leaveChat(chatId);
  }

  showScreen(chatId);
  // The set-up itself joins, before any reply.
  EXPECT_TRUE(socket->joinedChatIds().contains(chatId));
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").count(chatId) > joinsBefore; })) << server.stats().dump();

  // The first load: the chat's newest page in the state, on the screen.
  ASSERT_TRUE(spinUntil([&] { return controller->data().messages.chat(chatId).size() >= 30; }));
  ASSERT_TRUE(spinUntil([&] { return screen->shownMessages().size() >= 30; }));
  EXPECT_EQ(screen->shownMessages().last()->userId.value_or(QString()), QStringLiteral("dana"));  // the unread tail is Dana's
}


// The row whose box holds the viewport's top edge, and where its top stands.
std::pair<QString, qreal> topRow(const TimelineViewport& view) {
  for (const QString& key : view.builtKeys()) {
    const std::optional<QRectF> r = view.rowRect(key);
    if (r && r->top() <= 0.5 && r->bottom() > 0.5) return {key, r->top()};
  }
  return {};
}

void saveShot(QWidget& widget, const QString& name) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST_F(ChatScreenDevserver, ThirtyUnreadFromBobOpenAtTheDividerAndAreMarkedReadOnce) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  const QString chatId = bobChatWithNothingUnread();
  ASSERT_FALSE(chatId.isEmpty());
  const qsizetype before = controller->chatMessagesInTimeline(chatId).size();

  // Bob sends thirty while alice is away from the chat.
  QStringList texts;
  for (int i = 1; i <= 30; ++i) texts << QStringLiteral("From Bob %1").arg(i, 2, 10, QLatin1Char('0'));
  ASSERT_NO_FATAL_FAILURE(bobSends(texts));
  ASSERT_TRUE(spinUntil([&] { return controller->chatMessagesInTimeline(chatId).size() >= before + 30; }, 20000));
  QStringList bobIds;
  for (const ChatMessage& m : controller->chatMessagesInTimeline(chatId)) {
    if (m->text.startsWith(QStringLiteral("From Bob "))) bobIds << m->id;
  }
  ASSERT_EQ(bobIds.size(), 30);
  ASSERT_EQ(devtest::await(controller->loadChatList()), std::nullopt);
  ASSERT_EQ((*findChatById(controller->data(), chatId))->unreadCount, 30);

  // The tail waits 1.5 s; the screen opens on the cached messages meanwhile.
  const nlohmann::json delay = {{"operation", "GetLastChatMessages"}, {"delayMs", 1500}};
  server.control(QStringLiteral("script"), {}, &delay);
  showScreen(chatId);
  ChatScreenFields& f = screen->fields();
  TimelineViewport& view = *screen->viewport();
  ASSERT_TRUE(spinUntil([&] { return f._initialUnreadSettled && !view.isAnimating(); }, 5000));
  ASSERT_FALSE(f._initialLoadDone) << "the tail came before the entry settled";
  EXPECT_EQ(f._unreadAnchorId, bobIds.first());
  const std::optional<QRectF> divider = view.rowRect(TimelineItemBuilder::kUnreadDividerKey);
  ASSERT_TRUE(divider);
  EXPECT_NEAR(divider->top(), 0, 1);
  const auto [keyBefore, topBefore] = topRow(view);
  saveShot(*screen, QStringLiteral("entry_before_tail"));

  ASSERT_TRUE(spinUntil([&] { return f._initialLoadDone; }, 5000));
  spinFor(1000);  // the after-load steps and the last settles
  const auto [keyAfter, topAfter] = topRow(view);
  saveShot(*screen, QStringLiteral("entry_after_tail"));
  EXPECT_EQ(keyAfter, keyBefore);
  EXPECT_NEAR(topAfter, topBefore, 1);

  // Each of the thirty marked read once, while the screen is open and after it is left.
  ASSERT_TRUE(spinUntil([&] { return readMarks(bobIds).size() == 30; }, 10000));
  screen.reset();
  spinFor(1500);
  const QHash<QString, QList<qint64>> marks = readMarks(bobIds);
  for (const QString& id : bobIds) EXPECT_EQ(marks.value(id).size(), 1) << id.toStdString();
}

// Sixty unread beyond the tail page, the older pages coming after olderPageDelayMs:
// the block holds every unread one, and each is marked read once.
void ChatScreenDevserver::expectSixtyUnreadBeyondTheTailMarkedAtEntryEachOnce(int olderPageDelayMs) {
  // Bob sends sixty before alice's program starts: her cache gets only what her loads bring.
  QStringList texts;
  for (int i = 1; i <= 60; ++i) texts << QStringLiteral("Away from Bob %1").arg(i, 2, 10, QLatin1Char('0'));
  ASSERT_NO_FATAL_FAILURE(bobSends(texts));
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(QStringLiteral("Bob Brewer")).isEmpty(); }));
  const QString chatId = chatIdNamed(QStringLiteral("Bob Brewer"));
  const QStringList ids = serverIdsOf(chatId, QStringLiteral("Away from Bob "));
  ASSERT_EQ(ids.size(), 60);
  // The sixty and what the seed left unread there.
  const int unread = unreadOnServer(chatId);
  ASSERT_GE(unread, 60);
  ASSERT_EQ((*findChatById(controller->data(), chatId))->unreadCount, unread);
  if (olderPageDelayMs > 0) {
    const nlohmann::json delay = {{"operation", "GetChatMessagesBeforeDate"}, {"times", 3}, {"delayMs", olderPageDelayMs}};
    server.control(QStringLiteral("script"), {}, &delay);
  }

  showScreen(chatId);
  ChatScreenFields& f = screen->fields();
  TimelineViewport& view = *screen->viewport();
  ASSERT_TRUE(spinUntil([&] { return f._initialLoadDone && screen->entryAnchoring().entrySettleOver() && !view.isAnimating(); },
                        10000 + 3 * olderPageDelayMs));
  // The first unread is the first of the sixty, or older when the seed left some unread.
  const QList<ChatMessage> cached = controller->chatMessagesInTimeline(chatId);
  const auto indexOf = [&](const QString& id) {
    for (qsizetype i = 0; i < cached.size(); ++i) {
      if (cached[i]->id == id) return i;
    }
    return qsizetype(-1);
  };
  ASSERT_TRUE(f._unreadAnchorId);
  ASSERT_GE(indexOf(*f._unreadAnchorId), 0);
  EXPECT_LE(indexOf(*f._unreadAnchorId), indexOf(ids.first()));
  if (unread == 60) {
    EXPECT_EQ(f._unreadAnchorId, ids.first());
  }
  EXPECT_EQ(f._unreadBlockIds.size(), unread);
  const std::optional<QRectF> divider = view.rowRect(TimelineItemBuilder::kUnreadDividerKey);
  ASSERT_TRUE(divider);
  EXPECT_NEAR(divider->top(), 0, 1);
  saveShot(*screen, QStringLiteral("entry_sixty_unread"));
  ASSERT_TRUE(spinUntil([&] { return readMarks(ids).size() == 60; }, 10000));
  ASSERT_TRUE(spinUntil([&] { return unreadOnServer(chatId) == 0; }, 10000));

  // Leaving sends none of them again.
  screen.reset();
  spinFor(1500);
  const QHash<QString, QList<qint64>> marks = readMarks(ids);
  for (const QString& id : ids) EXPECT_EQ(marks.value(id).size(), 1) << id.toStdString();
}

TEST_F(ChatScreenDevserver, SixtyUnreadBeyondTheTailPageArePagedBackToAndMarkedAtEntryEachOnce) {
  expectSixtyUnreadBeyondTheTailMarkedAtEntryEachOnce(0);
}

// The rows in view while the older pages come are not read before the block exists.
TEST_F(ChatScreenDevserver, SixtyUnreadStayInTheBlockWhenTheOlderPagesComeSlowly) {
  expectSixtyUnreadBeyondTheTailMarkedAtEntryEachOnce(1500);
}

TEST_F(ChatScreenDevserver, TheStuckUnreadHealMarksTheUnreadTheServerCounts) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  const QString chatId = bobChatWithNothingUnread();
  ASSERT_FALSE(chatId.isEmpty());
  QStringList texts;
  for (int i = 1; i <= 10; ++i) texts << QStringLiteral("Stuck old %1").arg(i, 2, 10, QLatin1Char('0'));
  for (int i = 1; i <= 30; ++i) texts << QStringLiteral("Stuck new %1").arg(i, 2, 10, QLatin1Char('0'));
  ASSERT_NO_FATAL_FAILURE(bobSends(texts));
  const QStringList older = serverIdsOf(chatId, QStringLiteral("Stuck old "));
  const QStringList newer = serverIdsOf(chatId, QStringLiteral("Stuck new "));
  ASSERT_EQ(older.size(), 10);
  ASSERT_EQ(newer.size(), 30);
  ASSERT_TRUE(spinUntil([&] {
    const QList<ChatMessage> cached = controller->chatMessagesInTimeline(chatId);
    return !cached.isEmpty() && cached.last()->text == QStringLiteral("Stuck new 30");
  }, 20000));
  const auto localUnread = [&] { return (*findChatById(controller->data(), chatId))->unreadCount; };
  // Every arrival counted before the reads: a count still rising when the
  // thirty are marked would end below ten and, pinned by the reads, stay there.
  ASSERT_TRUE(spinUntil([&] { return localUnread() == 40; }, 10000)) << localUnread();
  // The newer thirty read, the older ten not and gone from the cache.
  devtest::await(controller->markIncomingReadByIds(chatId, newer));
  ASSERT_EQ(localUnread(), 10);
  devtest::await(controller->removeMessagesFromCache(chatId, QSet<QString>(older.begin(), older.end())));
  ASSERT_EQ(devtest::await(controller->loadChatList()), std::nullopt);
  ASSERT_EQ(unreadOnServer(chatId), 10);
  ASSERT_EQ(localUnread(), 10);
  const qint64 openedAt = lastCallSeq();

  showScreen(chatId);
  ChatScreenFields& f = screen->fields();
  ASSERT_TRUE(spinUntil([&] { return f._initialLoadDone; }, 10000));
  EXPECT_FALSE(f._unreadAnchorId);
  ASSERT_TRUE(spinUntil([&] { return unreadOnServer(chatId) == 0; }, 10000)) << unreadOnServer(chatId);
  const QHash<QString, QList<qint64>> marks = readMarks(older + newer);
  for (const QString& id : older) EXPECT_EQ(marks.value(id).size(), 1) << id.toStdString();
  for (const QString& id : newer) {
    for (qint64 seq : marks.value(id)) EXPECT_LT(seq, openedAt) << "read again: " << id.toStdString();
  }
  EXPECT_TRUE(spinUntil([&] { return localUnread() == 0; }, 5000));
}

TEST_F(ChatScreenDevserver, TheDeepSearchFindsTheOldestMessageAndAFarReplyJumpsThereAndBack) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(QStringLiteral("Dana Dunn")).isEmpty(); }));
  const QString chatId = chatIdNamed(QStringLiteral("Dana Dunn"));
  showScreen(chatId);
  ChatScreenFields& f = screen->fields();
  ASSERT_TRUE(spinUntil([&] { return f._initialLoadDone && f._initialUnreadSettled; }, 10000));
  spinFor(500);

  // The reply of one of the newest messages to one about 2,000 back.
  std::optional<ChatMessage> reply;
  for (const ChatMessage& m : controller->chatMessagesInTimeline(chatId)) {
    const std::optional<ReplyMessageMeta> meta = ReplyMessageMeta::tryParse(m->meta);
    if (!meta) continue;
    bool cached = false;
    for (const ChatMessage& c : controller->chatMessagesInTimeline(chatId)) cached = cached || c->id == meta->messageId;
    if (!cached) reply = m;
  }
  ASSERT_TRUE(reply) << "the seed's far reply is among the newest messages";
  const QString target = ReplyMessageMeta::tryParse((*reply)->meta)->messageId;
  const std::optional<QString> start = screen->jumps()._topMostVisibleMessageId();
  ASSERT_TRUE(start);
  screen->jumps()._onReplyQuoteTap(*reply);
  ASSERT_TRUE(spinUntil([&] { return !f._jumpInFlight && f._lastJumpTargetId == target; }, 30000));
  EXPECT_NE(screen->jumps().visibilityOf(target), BubbleVisibility::none);
  // The hint date loaded the page around the target, not the 2,000 between.
  EXPECT_LT(controller->chatMessagesInTimeline(chatId).size(), 200);
  EXPECT_EQ(f._replyJumpStack, QStringList{*start});
  saveShot(*screen, QStringLiteral("far_reply_jump"));
  fireAndForget(screen->jumps()._backToReplyAnchor(), QStringLiteral("test/backToReplyAnchor"));
  ASSERT_TRUE(spinUntil([&] { return !f._jumpInFlight && f._lastJumpTargetId == start; }, 10000));
  EXPECT_TRUE(f._replyJumpStack.isEmpty());
  EXPECT_NE(screen->jumps().visibilityOf(*start), BubbleVisibility::none);

  // The deep search for the oldest message's word pages to the end of the history.
  screen->search()._applySearchQuery(QStringLiteral("marigold"));
  ASSERT_TRUE(spinUntil([&] { return f._reachedOldest && !screen->search().deepSearchRunning(); }, 60000));
  // Paged from the oldest cached message (the far reply's page) to the first one.
  EXPECT_GT(controller->chatMessagesInTimeline(chatId).size(), 1000);
  ASSERT_EQ(screen->shownMessages().size(), 1);
  const ChatMessage match = screen->shownMessages().first();
  EXPECT_TRUE(match->text.contains(QStringLiteral("marigold")));
  saveShot(*screen, QStringLiteral("search_oldest_match"));
  // A click on the match's bubble.
  screen->viewport()->ensureLayout();
  const QString key = QStringLiteral("msg-") + match->id;
  const std::optional<QRectF> row = screen->viewport()->rowRect(key);
  const auto [built, layout] = screen->viewport()->builtRow(key);
  ASSERT_TRUE(row && layout);
  QTest::mouseClick(screen->viewport(), Qt::LeftButton, {}, (row->topLeft() + bubbleGeometry(*layout).bubble.center()).toPoint());
  ASSERT_TRUE(spinUntil([&] { return !f._searchMode && !f._jumpInFlight && f._lastJumpTargetId == match->id; }, 10000));
  EXPECT_NE(screen->jumps().visibilityOf(match->id), BubbleVisibility::none);
  EXPECT_EQ(f._flashMessageId, match->id);
}

}  // namespace
}  // namespace app::test
