// Read marks of the chat screen over the real controller: the 4 px edge
// slack, the opening pause and the window focus, one deferred tail scan for
// a burst, the newest 12 of 20 unread, a new revision marked again, the self
// chat, a deleted message, and the flush on leaving that sends the rest once;
// the entry batch inside the opening pause, the lifecycle check, the
// viewport road, the block queries and the unread pill's dismissal.
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "chat_screen_harness.h"
#include "app_core_kit/fire_and_forget.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

TEST(BubbleVisibility, FullWithin4pxOfTheEdgesPartialBeyondNoneOutside) {
  struct Case {
    qreal top, height, viewport;
    BubbleVisibility expected;
  };
  const Case cases[] = {
      {-3, 50, 600, BubbleVisibility::full},    {-5, 50, 600, BubbleVisibility::partial},
      {553, 50, 600, BubbleVisibility::full},   {555, 50, 600, BubbleVisibility::partial},
      {-50, 50, 600, BubbleVisibility::none},   {600, 50, 600, BubbleVisibility::none},
      {10, 0, 600, BubbleVisibility::none},     {10, 50, 0, BubbleVisibility::none},
      {-100, 800, 600, BubbleVisibility::partial},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bubbleVisibilityIn(c.top, c.height, c.viewport), c.expected) << c.top << " " << c.height;
  }
}

// A chat of 20 unread incoming messages and an own one; "self" is the self chat.
std::string document(int unreadCount = 0) {
  std::string messages;
  for (int i = 0; i < 20; ++i) {
    char line[300];
    std::snprintf(line, sizeof line,
                  R"({"id": "u%02d", "chatId": "c1", "userId": "u1", "text": "Hi %d", "sentAt": "2026-01-15T11:%02d:00.000Z", "updatedAt": "2026-01-15T11:%02d:00.000Z", "state": "Delivered"},)",
                  i, i, i, i);
    messages += line;
  }
  return R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
"chats": [{"id": "c1", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": )" +
         std::to_string(unreadCount) + R"(, "lastMessageAt": "2026-01-15T11:30:00.000Z"},
              {"id": "self", "title": "Me", "type": "P2P", "participantIds": ["me"], "lastMessageAt": "2026-01-15T11:30:00.000Z"}],
    "messages": [)" + messages +
         R"({"id": "own", "chatId": "c1", "userId": "me", "isMe": true, "text": "Mine", "sentAt": "2026-01-15T11:25:00.000Z", "state": "Delivered"},
      {"id": "note", "chatId": "self", "userId": "me", "isMe": true, "text": "Note", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Delivered"}]})";
}

class ChatScreenReadMarks : public ChatScreenTest {
 protected:
  explicit ChatScreenReadMarks(int unreadCount = 0) {
    const std::string doc = document(unreadCount);
    startFromJson(doc.c_str());
    api.SetChatMessagesState.answer = [](const QStringList&, ChatMessageState) {
      return vcapp::SetChatMessagesStateResponse{};
    };
  }
  ChatMessage message(const QString& chatId, const QString& id) {
    for (const ChatMessage& m : controller->chatMessagesInTimeline(chatId)) {
      if (m->id == id) return m;
    }
    ADD_FAILURE() << id.toStdString();
    return controller->chatMessagesInTimeline(chatId).first();
  }
  ChatReadMarks& marks(ChatDetailScreen* s) { return s->readMarks(); }
};

TEST_F(ChatScreenReadMarks, NothingInTheOpeningPauseOrWithoutFocusAndAScanWhenFocusReturns) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  screen->fields()._unreadBlockIds.clear();
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(message("c1", "u05")));  // within 1,100 ms
  push.desktopWindowFocused.set(false);  // so the check at the end of the pause marks nothing either
  advance(1100ms);
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(message("c1", "u05")));
  advance(3200ms);  // the scans after the first load find the window unfocused
  EXPECT_TRUE(marks(screen).requestedReadKeys().isEmpty());
  push.desktopWindowFocused.set(true);
  settle();
  EXPECT_EQ(marks(screen).requestedReadKeys().size(), 12);  // the newest 12 of the 20
  EXPECT_TRUE(marks(screen).requestedReadKeys().contains(readKeyOf(message("c1", "u19"))));
  EXPECT_FALSE(marks(screen).requestedReadKeys().contains(readKeyOf(message("c1", "u07"))));
}

TEST_F(ChatScreenReadMarks, ABurstOfScansWithin180msGivesOneDeferredRun) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(4000ms);
  const int runs = marks(screen).scanRuns();
  marks(screen)._scanTailForRead();
  EXPECT_EQ(marks(screen).scanRuns(), runs + 1);
  for (int i = 0; i < 5; ++i) {
    advance(20ms);
    marks(screen)._scanTailForRead();
  }
  EXPECT_EQ(marks(screen).scanRuns(), runs + 1);
  advance(79ms);
  EXPECT_EQ(marks(screen).scanRuns(), runs + 1);
  advance(1ms);  // 180 ms after the run
  EXPECT_EQ(marks(screen).scanRuns(), runs + 2);
  advance(500ms);
  EXPECT_EQ(marks(screen).scanRuns(), runs + 2);
}

TEST_F(ChatScreenReadMarks, WhatQualifiesAndANewRevisionIsMarkedAgain) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(1100ms);
  screen->fields()._unreadBlockIds.clear();
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(message("c1", "own")));  // own, not the self chat
  {
    vcapp::ChatMessage gone;
    gone.id = QStringLiteral("gone2");
    gone.userId = QStringLiteral("u1");
    gone.state = ChatMessageState::read;
    gone.status = ChatMessageStatus::deleted;
    gone.created = gone.updated = ApiDateTime::utc(1768474800000000LL);
    EXPECT_TRUE(marks(screen)._tryMarkIncomingRead(controller->messageFromApi(gone, "c1")));  // deleted, though read
  }
  const ChatMessage first = message("c1", "u00");
  const bool firstTime = marks(screen)._tryMarkIncomingRead(first) ||
                         marks(screen).requestedReadKeys().contains(readKeyOf(first));
  EXPECT_TRUE(firstTime);
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(first));  // already requested
  vcapp::ChatMessage record;
  record.id = first->id;
  record.userId = first->userId;
  record.text = QStringLiteral("Hi 0, edited");
  record.state = ChatMessageState::delivered;
  record.created = ApiDateTime::utc(first->sentAt.microsecondsSinceEpoch());
  record.updated = ApiDateTime::utc(first->updatedAt.microsecondsSinceEpoch() + 5000);
  const ChatMessage edited = controller->messageFromApi(record, "c1");
  ASSERT_NE(readKeyOf(edited), readKeyOf(first));
  EXPECT_TRUE(marks(screen)._tryMarkIncomingRead(edited));
}

TEST_F(ChatScreenReadMarks, AnOwnMessageInTheSelfChatIsMarked) {
  ChatDetailScreen* screen = open("self");
  pumpFrame();
  advance(1100ms);
  EXPECT_TRUE(marks(screen)._tryMarkIncomingRead(message("self", "note")) ||
              marks(screen).requestedReadKeys().contains(readKeyOf(message("self", "note"))));
}

TEST_F(ChatScreenReadMarks, LeavingMarksEveryPendingIncomingMessageOnce) {
  push.desktopWindowFocused.set(false);  // nothing is marked while reading
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(4000ms);
  ASSERT_TRUE(marks(screen).requestedReadKeys().isEmpty());
  api.SetChatMessagesState.calls.clear();
  closeTop();
  // The marks are serialised per message behind the batched save: on a busy machine they can take
  // longer than one settle.
  const auto markedCount = [&] {
    qsizetype count = 0;
    for (const auto& [ids, state] : api.SetChatMessagesState.calls) count += ids.size();
    return count;
  };
  settleUntil([&] { return markedCount() >= 20; });
  QSet<QString> marked;
  for (const auto& [ids, state] : api.SetChatMessagesState.calls) {
    for (const QString& id : ids) {
      EXPECT_FALSE(marked.contains(id)) << id.toStdString();
      marked.insert(id);
    }
  }
  QStringList got(marked.begin(), marked.end());
  got.sort();
  EXPECT_EQ(marked.size(), 20) << got.join(",").toStdString();  // the 20 unread, not the own one
  EXPECT_FALSE(marked.contains("own"));
}


TEST_F(ChatScreenReadMarks, ThePausedOrHiddenApplicationMarksNothingAndResumedMarks) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(1100ms);
  screen->fields()._unreadBlockIds.clear();
  for (const char* state : {"paused", "inactive", "hidden"}) {
    lifecycle.setState(QString::fromLatin1(state));
    EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(message("c1", "u03"))) << state;
  }
  lifecycle.setState(QStringLiteral("resumed"));
  EXPECT_TRUE(marks(screen)._tryMarkIncomingRead(message("c1", "u03")));
}

TEST_F(ChatScreenReadMarks, AfterThePauseTheRowsInViewAreMarkedAndTheRowsAboveAreNot) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(1099ms);  // the last moment of the opening pause
  ASSERT_TRUE(marks(screen).requestedReadKeys().isEmpty());
  const TimelineViewport* view = screen->viewport();
  const QList<ReadWatchedRow> rows = screen->timeline().builtReadWatchedRows();
  advance(1ms);  // before the first scan that may mark (1,400 ms)
  pumpFrame();
  int shown = 0;
  for (const ReadWatchedRow& row : rows) {
    const auto [fraction, height] = view->visibility(row.rowKey);
    const bool inView = fraction > 0.001 || height > 6;
    shown += inView;
    EXPECT_EQ(marks(screen).requestedReadKeys().contains(readKeyOf(row.message)), inView) << row.rowKey.toStdString();
  }
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, rows.size());
  // Scrolling to the oldest brings the rest into view and marks them.
  QWheelEvent wheel(QPointF(100, 100), screen->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(0, 5000),
                    QPoint(0, 5000), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(screen->viewport(), &wheel);
  settle();
  EXPECT_TRUE(marks(screen).requestedReadKeys().contains(readKeyOf(message("c1", "u00"))));
}

TEST_F(ChatScreenReadMarks, ARowRefusedInTheOpeningPauseIsMarkedWhenThePauseEndsWithoutAMove) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  const ChatMessage newest = message("c1", "u19");
  ASSERT_EQ(screen->viewport()->visibility(*screen->timeline().bubbleKeyOf("u19")).first, 1);
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(newest));  // suppressUntil
  // Nothing moves and no frame comes: the end of the pause alone checks it again.
  advance(1100ms);
  EXPECT_TRUE(marks(screen).requestedReadKeys().contains(readKeyOf(newest)));
}

class ChatScreenUnreadBlock : public ChatScreenReadMarks {
 protected:
  ChatScreenUnreadBlock() : ChatScreenReadMarks(5) {}
  // The chat opened with the window unfocused, so that only the dismissal marks anything.
  ChatDetailScreen* openForDismissal() {
    push.desktopWindowFocused.set(false);
    ChatDetailScreen* screen = open("c1");
    pumpFrame();
    settle();
    api.SetChatMessagesState.calls.clear();
    return screen;
  }
};

TEST_F(ChatScreenUnreadBlock, TheEntryBatchIsSentInsideTheOpeningPause) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  ASSERT_EQ(screen->fields()._unreadAnchorId, QString("u15"));
  EXPECT_FALSE(marks(screen)._tryMarkIncomingRead(message("c1", "u17")));  // suppressUntil
  QStringList batch;
  for (const auto& [ids, state] : api.SetChatMessagesState.calls) batch << ids;
  batch.removeDuplicates();
  batch.sort();
  EXPECT_EQ(batch, (QStringList{"u15", "u16", "u17", "u18", "u19"}));
  // The block's keys keep the other roads from sending them again.
  for (const QString& id : batch) EXPECT_TRUE(marks(screen).requestedReadKeys().contains(readKeyOf(message("c1", id))));
}

TEST_F(ChatScreenReadMarks, TheBlockAndTheLocalUnreadQueriesFollowTheCache) {
  push.desktopWindowFocused.set(false);  // nothing is marked by the screen itself
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  advance(2s);
  EXPECT_FALSE(marks(screen)._unreadBlockStillUnread());  // no block
  EXPECT_TRUE(marks(screen)._hasLocalUnreadIncoming());
  screen->fields()._unreadBlockIds = {"u03", "u04"};
  EXPECT_TRUE(marks(screen)._unreadBlockStillUnread());
  QStringList all;
  for (int i = 0; i < 20; ++i) all << QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'));
  runTask(controller->markIncomingReadByIds("c1", {"u03", "u04"}));
  advance(1s);
  EXPECT_FALSE(marks(screen)._unreadBlockStillUnread());
  EXPECT_TRUE(marks(screen)._hasLocalUnreadIncoming());
  runTask(controller->markIncomingReadByIds("c1", all));
  advance(1s);
  EXPECT_FALSE(marks(screen)._hasLocalUnreadIncoming());  // the own unread one does not count
}

TEST_F(ChatScreenUnreadBlock, ClosingThePillHidesItWhenTheUnreadListTimesOutAndMarksNothing) {
  ChatDetailScreen* screen = openForDismissal();
  api.GetChatUnreadMessages.hold();
  fireAndForget(marks(screen)._dismissUnreadMessages(), QStringLiteral("test/dismiss"));
  EXPECT_TRUE(screen->fields()._unreadFabBusy);
  advance(14999ms);
  EXPECT_TRUE(screen->fields()._unreadFabBusy);
  EXPECT_EQ(screen->fields()._initialUnreadCount, 5);
  advance(1ms);
  EXPECT_FALSE(screen->fields()._unreadFabBusy);
  EXPECT_EQ(screen->fields()._initialUnreadCount, 0);
  EXPECT_TRUE(api.SetChatMessagesState.calls.empty());
  api.GetChatUnreadMessages.answer = [](const QString&) { return vcapp::GetChatUnreadMessagesResponse{}; };
  api.GetChatUnreadMessages.release();
  settle();
  EXPECT_TRUE(api.SetChatMessagesState.calls.empty());
}

TEST_F(ChatScreenUnreadBlock, ClosingThePillMarksTheServersUnreadList) {
  ChatDetailScreen* screen = openForDismissal();
  api.GetChatUnreadMessages.answer = [this](const QString&) {
    vcapp::GetChatUnreadMessagesResponse reply;
    QList<vcapp::ChatMessage> list;
    for (const char* id : {"u01", "u02"}) {
      const ChatMessage m = message("c1", id);
      vcapp::ChatMessage r;
      r.id = m->id;
      r.userId = m->userId;
      r.text = m->text;
      r.state = ChatMessageState::delivered;
      r.created = ApiDateTime::utc(m->sentAt.microsecondsSinceEpoch());
      r.updated = ApiDateTime::utc(m->updatedAt.microsecondsSinceEpoch());
      list.append(r);
    }
    reply.list = list;
    return reply;
  };
  fireAndForget(marks(screen)._dismissUnreadMessages(), QStringLiteral("test/dismiss"));
  // The dismissal ends some event-loop turns later, more of them under load: awaited, not counted.
  ASSERT_TRUE(QTest::qWaitFor([screen] { return !screen->fields()._unreadFabBusy; }, 5000));
  settle();
  EXPECT_EQ(screen->fields()._initialUnreadCount, 0);
  ASSERT_EQ(api.SetChatMessagesState.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.SetChatMessagesState.calls[0]), (QStringList{"u01", "u02"}));
}

}  // namespace
}  // namespace app::test
