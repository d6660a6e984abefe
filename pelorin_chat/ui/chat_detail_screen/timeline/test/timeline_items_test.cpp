// The timeline's item list from the chat's messages: day chips per local day
// (a daylight-saving day included), the unread divider, system chips, the
// appear window, the placeholder and read-visibility wrappers, the segments,
// builds that only add messages around the last ones or move the anchor,
// and the choice of store action when a placeholder is dismissed.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>
#include <functional>
#include <vector>

#include "models/date_time.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/timeline/timeline_build_log.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"

namespace {

using namespace app;

// The tests build messages at fixed Berlin times or at offsets from a fake clock, run them through
// a TimelineItemBuilder and check the list, mostly reduced to short strings by `shape`. The
// builder compares each call with the one before, so the order of `build` calls inside a test is
// part of what is tested. The longer tests run a second builder that is emptied first and so
// starts over, and require the same items from both. The remaining tests cover the store action
// for a dismissed placeholder, the slow-build log and the list of dates.
const QTimeZone kBerlin("Europe/Berlin");

// Wall-clock time in Berlin, in 2026, turned into UTC microseconds: Qt gives milliseconds, hence
// the factor 1000. For example 29 March 00:30 is still winter time (UTC+1) and becomes 28 March
// 23:30 UTC, so the UTC day and the local day differ.
DateTime berlin(int month, int day, int hour, int minute) {
  return DateTime::utc(QDateTime(QDate(2026, month, day), QTime(hour, minute), kBerlin).toMSecsSinceEpoch() * 1000);
}

// The tests fill this by position, so the order of the fields matters. With the defaults a message
// is another person's, already read and not deleted, which gives it no wrapper.
struct Msg {
  QString id;
  DateTime sentAt = DateTime::utc(0);
  bool isMe = false;
  ChatMessageState state = ChatMessageState::read;
  ChatMessageStatus status = ChatMessageStatus::undefined;
  std::optional<QString> type = std::nullopt;
  std::optional<QString> meta = std::nullopt;
  std::optional<QString> clientToken = std::nullopt;
};

// The text follows from the id and `updatedAt` equals `sentAt`, so two calls with the same fields
// describe the same message.
ChatMessage make(const Msg& m) {
  ChatMessageFields f;
  f.id = m.id;
  f.chatId = "c1";
  f.text = "text of " + m.id;
  f.sentAt = m.sentAt;
  f.updatedAt = m.sentAt;
  f.isMe = m.isMe;
  f.state = m.state;
  f.status = m.status;
  f.type = m.type;
  f.meta = m.meta;
  f.clientToken = m.clientToken;
  return ChatMessage(f);
}

// "chip:yyyy-MM-dd", "divider", "system:id", "msg:id" per item.
QStringList shape(const TimelineItemList& list) {
  QStringList out;
  for (const TimelineItem& item : list.items) {
    // System chips and messages must carry a message record, since it is dereferenced here; for
    // the day chip and the divider it is not touched.
    switch (item.kind) {
      case TimelineItemKind::dayChip: out << "chip:" + item.day.toString(Qt::ISODate); break;
      case TimelineItemKind::unreadDivider: out << "divider"; break;
      case TimelineItemKind::systemChip: out << "system:" + (*item.message)->id; break;
      case TimelineItemKind::message: out << "msg:" + (*item.message)->id; break;
    }
  }
  return out;
}

// Item by item, the same as a whole build: kinds, keys, wrappers, appear
// state, the message records, and each key found at its item.
void expectSameItems(const TimelineItemList& got, const TimelineItemList& expected) {
  // Stops this helper when the shapes differ, so the loop below can't index past the end of
  // `expected.items`. It returns from the helper only; the calling test goes on.
  ASSERT_EQ(shape(got), shape(expected));
  EXPECT_EQ(got.anchorIndex, expected.anchorIndex);
  for (int i = 0; i < got.items.size(); ++i) {
    EXPECT_EQ(got.items[i].key, expected.items[i].key) << i;
    EXPECT_EQ(got.items[i].appear, expected.items[i].appear) << i;
    EXPECT_EQ(got.items[i].watch, expected.items[i].watch) << i;
    EXPECT_EQ(got.items[i].watchKey, expected.items[i].watchKey) << i;
    EXPECT_EQ(got.items[i].pinnedJumpTarget, expected.items[i].pinnedJumpTarget) << i;
    if (got.items[i].message) {
      EXPECT_TRUE(*got.items[i].message == *expected.items[i].message) << i;
    }
    // A key missing from the index gives -1, which matches no position. Two items sharing a key
    // fail as well, because the index can hold just one position for it.
    EXPECT_EQ(got.indexOfKey.value(got.items[i].key, -1), i);
  }
}

class TimelineItemsTest : public ::testing::Test {
 protected:
  // Day chips follow the process's local zone, so it is set to Berlin before the first test of the
  // suite, whatever the machine uses. `tzset` has to come after `qputenv` because it reads TZ, and
  // `localZoneChanged` comes once the new zone is in force.
  static void SetUpTestSuite() {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    localZoneChanged();
  }
  // Declared before the builder, which is constructed with it. GoogleTest makes a new fixture for
  // each test, so no test sees items kept from another.
  testing_support::FakeClock clock{QDateTime(QDate(2026, 4, 1), QTime(12, 0), kBerlin)};
  TimelineItemBuilder builder{clock};
  // Read anew at each call: after `clock.advance` the same expression gives a later time.
  DateTime now() const { return DateTime::utc(clock.nowMicros()); }
};

TEST_F(TimelineItemsTest, OneDayChipPerLocalDayAcrossADaylightSavingDay) {
  // 29 March 2026 has 23 hours in Berlin: 02:00 becomes 03:00.
  const QList<ChatMessage> messages = {
      make({"a", berlin(3, 28, 23, 50)}), make({"b", berlin(3, 29, 0, 30)}), make({"c", berlin(3, 29, 3, 10)}),
      make({"d", berlin(3, 29, 23, 40)}), make({"e", berlin(3, 30, 0, 5)}), make({"f", berlin(3, 30, 23, 59)}),
      make({"g", berlin(4, 1, 0, 10)}),
  };
  // Several messages lie on another day in UTC: b is 28 March 23:30, e is 29 March 22:05 and g is
  // 31 March 22:10. The expected chips hold only if days are cut in local time. 31 March has no
  // message and therefore no chip.
  const TimelineItemList list = builder.build(messages, {});
  EXPECT_EQ(shape(list), QStringList({"chip:2026-03-28", "msg:a", "chip:2026-03-29", "msg:b", "msg:c", "msg:d",
                                      "chip:2026-03-30", "msg:e", "msg:f", "chip:2026-04-01", "msg:g"}));
  EXPECT_EQ(list.items[0].key, "day-2026-03-28");
  EXPECT_FALSE(list.anchorIndex);
  EXPECT_TRUE(list.warnings.isEmpty());
}

TEST_F(TimelineItemsTest, TheDividerSitsAboveItsMessageBelowTheDaysChip) {
  const QList<ChatMessage> messages = {make({"a", berlin(3, 1, 10, 0)}), make({"b", berlin(3, 2, 9, 0)}),
                                       make({"c", berlin(3, 2, 10, 0)})};
  // The items are chip 0, a 1, chip 2, divider 3, b 4, c 5. The anchor index is that of the
  // message itself, 4, and not that of the divider above it.
  TimelineItemList list = builder.build(messages, {.anchorId = "b", .unreadAnchorId = "b"});
  EXPECT_EQ(shape(list), QStringList({"chip:2026-03-01", "msg:a", "chip:2026-03-02", "divider", "msg:b", "msg:c"}));
  EXPECT_EQ(list.items[3].key, TimelineItemBuilder::kUnreadDividerKey);
  ASSERT_TRUE(list.anchorIndex);
  EXPECT_EQ(*list.anchorIndex, 4);
  // Centred on b: b and everything older in the centre segment (b at the
  // bottom), c in the newer segment.
  const TimelineSegments segments = timelineSegments(list);
  // The centre segment runs from newest to oldest, the reverse of the item list: b, the divider,
  // the chip of 2 March, a, the chip of 1 March.
  EXPECT_EQ(segments.centre.first(), list.items[4].key);
  EXPECT_EQ(segments.centre.last(), "day-2026-03-01");
  EXPECT_EQ(segments.newer, QVector<QString>({list.items[5].key}));
  // Without an anchor all items are in the centre segment, the newest at the bottom.
  list = builder.build(messages, {});
  EXPECT_EQ(timelineSegments(list).centre.first(), list.items.last().key);
  EXPECT_TRUE(timelineSegments(list).newer.isEmpty());

  // An unread anchor that is not loaded: the warning line, no divider.
  list = builder.build(messages, {.unreadAnchorId = "zz"});
  EXPECT_FALSE(shape(list).contains("divider"));
  // The warning counts messages, not items: the list has five items here, three messages and two
  // chips.
  EXPECT_EQ(list.warnings,
            QStringList({"[ChatDetail/Unread] WARNING firstUnreadId=zz not found among 3 messages — divider NOT shown"}));
}

TEST_F(TimelineItemsTest, OnlyAPinnedChipWithAMessageIdIsTappable) {
  // s1 has its type written "System" and still becomes a system chip. s2 lacks the message id and
  // s3 has one under another event type, so neither gets a jump target.
  const QList<ChatMessage> messages = {
      make({"s1", berlin(3, 1, 10, 0), false, ChatMessageState::read, ChatMessageStatus::undefined, "System",
            R"({"type":"message_pinned","data":{"message_id":"m7"}})"}),
      make({"s2", berlin(3, 1, 10, 1), false, ChatMessageState::read, ChatMessageStatus::undefined, "system",
            R"({"type":"message_pinned","data":{}})"}),
      make({"s3", berlin(3, 1, 10, 2), false, ChatMessageState::read, ChatMessageStatus::undefined, "system",
            R"({"type":"joined_chat","data":{"message_id":"m7"}})"}),
  };
  const TimelineItemList list = builder.build(messages, {});
  EXPECT_EQ(shape(list), QStringList({"chip:2026-03-01", "system:s1", "system:s2", "system:s3"}));
  EXPECT_EQ(list.items[1].pinnedJumpTarget, "m7");
  EXPECT_TRUE(list.items[2].pinnedJumpTarget.isEmpty());
  EXPECT_TRUE(list.items[3].pinnedJumpTarget.isEmpty());
  EXPECT_EQ(list.items[1].watch, TimelineItemWatch::none);  // system chips get no wrappers
}

TEST_F(TimelineItemsTest, NewMessagesAppearForTwoSecondsFromFirstSight) {
  // Item 0 is the day chip, so the hour-old message is item 1 and the one sent a second ago is
  // item 2.
  const ChatMessage fresh = make({"new", now().addMicros(-1'000'000), true});
  const ChatMessage history = make({"old", now().addMicros(-3'600'000'000LL)});
  TimelineItemList list = builder.build({history, fresh}, {});
  EXPECT_FALSE(list.items[1].appear);
  ASSERT_TRUE(list.items[2].appear);
  EXPECT_TRUE(list.items[2].appearAlignRight);
  EXPECT_EQ(list.items[2].appearKey, "appear-new");
  // The message is now 2.5 s old by its send time but was first built 1.5 s ago, so it still
  // appears. After the next 600 ms, first sight is 2.1 s ago and the window is over.
  clock.advance(std::chrono::milliseconds(1500));
  list = builder.build({history, fresh}, {});
  EXPECT_TRUE(list.items[2].appear);  // still within the window
  EXPECT_TRUE(builder.lastChange().restated.isEmpty());
  clock.advance(std::chrono::milliseconds(600));
  list = builder.build({history, fresh}, {});
  EXPECT_FALSE(list.items[2].appear);  // not restarted
  EXPECT_FALSE(list.items[1].appear);
  // The kept item that stopped appearing is named, so that its row is made again.
  EXPECT_FALSE(builder.lastChange().rebuilt);
  EXPECT_EQ(builder.lastChange().restated, QStringList{list.items[2].key});
}

TEST_F(TimelineItemsTest, PlaceholderAndReadVisibilityWrappers) {
  using S = ChatMessageState;
  const ChatMessageStatus del = ChatMessageStatus::deleted, live = ChatMessageStatus::undefined;
  // A deleted message is watched as a placeholder unless it is one's own and not yet read. A live
  // one is watched for visibility while unread, if it came from someone else or the chat is the
  // self chat.
  struct Case {
    bool isMe;
    S state;
    ChatMessageStatus status;
    bool selfChat;
    TimelineItemWatch watch;
    const char* key;
  } cases[] = {
      {false, S::delivered, del, false, TimelineItemWatch::tombstone, "tombstone-x"},
      {false, S::read, del, false, TimelineItemWatch::tombstone, "tombstone-x"},
      {true, S::delivered, del, false, TimelineItemWatch::none, ""},
      {true, S::read, del, false, TimelineItemWatch::tombstone, "tombstone-x"},
      {false, S::created, live, false, TimelineItemWatch::readVisibility, "read-vd-x"},
      {false, S::delivered, live, false, TimelineItemWatch::readVisibility, "read-vd-x"},
      {false, S::read, live, false, TimelineItemWatch::none, ""},
      {true, S::delivered, live, false, TimelineItemWatch::none, ""},
      {true, S::delivered, live, true, TimelineItemWatch::readVisibility, "read-vd-x"},  // the self chat
  };
  for (const Case& c : cases) {
    // One builder serves all rows and the id stays x, so an item wrongly kept from the row before
    // would show up as a wrong wrapper. Item 0 is the day chip.
    const TimelineItemList list = builder.build({make({"x", berlin(3, 1, 9, 0), c.isMe, c.state, c.status})},
                                                {.selfChat = c.selfChat});
    SCOPED_TRACE(testing::Message() << "isMe=" << c.isMe << " state=" << int(c.state) << " status=" << int(c.status));
    EXPECT_EQ(list.items[1].watch, c.watch);
    EXPECT_EQ(list.items[1].watchKey, c.key);
  }
}

TEST_F(TimelineItemsTest, AppendedMessagesGiveTheSameItemsAsAFullBuild) {
  // `full` rebuilds from scratch each time (an empty build in between); both
  // builders see the same clock, so their appear windows agree.
  TimelineItemBuilder full(clock);
  QList<ChatMessage> messages;
  // One message an hour, the newest an hour old, so none of the history is new enough to appear.
  // h45 is the first one that isn't read, which is why it is the unread anchor.
  for (int i = 0; i < 50; ++i)
    messages.append(make({"h" + QString::number(i), now().addMicros(-qint64(50 - i) * 3'600'000'000LL), i % 2 == 0,
                          i < 45 ? ChatMessageState::read : ChatMessageState::delivered}));
  const TimelineItemFacts facts{.anchorId = "h40", .unreadAnchorId = "h45"};
  auto same = [&](const char* step) {
    full.build({}, {});
    const TimelineItemList expected = full.build(messages, facts);
    const TimelineItemList& got = builder.build(messages, facts);
    SCOPED_TRACE(step);
    expectSameItems(got, expected);
  };
  same("history");
  for (int i = 0; i < 6; ++i) {
    // With steps of 700 ms the appear windows overlap: when n3 is added, n0 is 2.1 s old and stops
    // appearing. From then on a build has to add an item and change an older one together.
    clock.advance(std::chrono::milliseconds(700));
    messages.append(make({"n" + QString::number(i), now(), i % 2 == 0, ChatMessageState::delivered}));
    same("append");
  }
  // A message a little ahead of the clock becomes new later.
  messages.append(make({"ahead", now().addMicros(3'000'000)}));
  same("ahead");
  clock.advance(std::chrono::milliseconds(1500));
  same("ahead, now within the window");
  clock.advance(std::chrono::milliseconds(2500));
  same("windows over");
  // A changed message in the middle: built again from the start.
  messages[10] = messages[10].copyWith({.status = ChatMessageStatus::deleted});
  same("changed");
  // Chips and the divider shift the positions, so h10 is looked up by its shape. It is one's own
  // and read, hence a placeholder once deleted.
  EXPECT_EQ(builder.build(messages, facts).items[shape(builder.build(messages, facts)).indexOf("msg:h10")].watch,
            TimelineItemWatch::tombstone);
}

TEST_F(TimelineItemsTest, OlderPagesAndAnotherAnchorGiveTheSameItemsAsAFullBuild) {
  // Messages every 5 hours, so that pages start and end inside a day; the
  // change the builder reports, applied to the keys before, gives the keys after.
  TimelineItemBuilder full(clock);
  QList<ChatMessage> all;
  // h119 is 5 hours old and h0 600 hours, or 25 days. h30 is deleted, own and read, so the page
  // that brings it in also brings a placeholder.
  for (int i = 0; i < 120; ++i)
    all.append(make({"h" + QString::number(i), now().addMicros(-qint64(120 - i) * 5 * 3'600'000'000LL), i % 3 == 0,
                     i < 110 ? ChatMessageState::read : ChatMessageState::delivered,
                     i == 30 ? ChatMessageStatus::deleted : ChatMessageStatus::undefined}));
  QStringList keysBefore;
  auto same = [&](const char* step, const QList<ChatMessage>& messages, const TimelineItemFacts& facts, bool rebuilt) {
    SCOPED_TRACE(step);
    full.build({}, {});
    const TimelineItemList expected = full.build(messages, facts);
    const TimelineItemList& got = builder.build(messages, facts);
    ASSERT_EQ(shape(got), shape(expected));
    EXPECT_EQ(got.anchorIndex, expected.anchorIndex);
    // Catches keys left in the index after their item was dropped; the loop below looks up just
    // the keys still in the list.
    ASSERT_EQ(got.indexOfKey.size(), expected.indexOfKey.size());
    QStringList keys;
    for (int i = 0; i < got.items.size(); ++i) {
      keys << got.items[i].key;
      EXPECT_EQ(got.items[i].key, expected.items[i].key) << i;
      EXPECT_EQ(got.items[i].watch, expected.items[i].watch) << i;
      EXPECT_EQ(got.indexOfKey.value(got.items[i].key, -1), i);
    }
    const TimelineItemChange& change = builder.lastChange();
    EXPECT_EQ(change.rebuilt, rebuilt);
    // The reported change is replayed on the old keys: the new oldest items, then the old list
    // without its dropped head, then the new newest items. A caller that patches its rows this way
    // must end up with exactly the new list.
    if (!change.rebuilt) {
      QStringList spliced = keys.mid(0, change.addedOldest);
      spliced += keysBefore.mid(change.droppedOldest);
      spliced += keys.mid(keys.size() - change.addedNewest);
      EXPECT_EQ(spliced, keys);
    }
    keysBefore = keys;
  };
  const TimelineItemFacts tail{.unreadAnchorId = "h100"};
  const TimelineItemFacts centred{.anchorId = "h45", .unreadAnchorId = "h100"};
  same("the newest page", all.mid(80, 30), tail, true);
  same("the same messages again", all.mid(80, 30), tail, false);
  int movedChips = 0;
  // h80 was sent at 03:00 on 24 March and h79 at 22:00 the day before, so this page ends on a day
  // boundary and the chip above h80 can stay.
  same("an older page", all.mid(60, 50), tail, false);
  movedChips += builder.lastChange().droppedOldest;
  // h60 was sent at 23:00 on 19 March and h59 at 18:00 the same day. The chip above h60 must go,
  // and it comes back higher up, above the day's first message in the new page.
  same("an older page with a deleted message", all.mid(20, 90), tail, false);
  movedChips += builder.lastChange().droppedOldest;
  same("another centre message", all.mid(20, 90), centred, false);
  // The slice grows from h20..h109 to h10..h114: ten messages at the old end and five at the new
  // end in one build.
  same("an older page and new messages at once", all.mid(10, 105), centred, false);
  movedChips += builder.lastChange().droppedOldest;
  // h3 arrives with this very page, so the anchor must be found among the items just added.
  same("the centre in the older page", all.mid(0, 115), {.anchorId = "h3", .unreadAnchorId = "h100"}, false);
  movedChips += builder.lastChange().droppedOldest;
  same("back at the tail", all.mid(0, 115), tail, false);
  EXPECT_GT(movedChips, 0);  // a page that ended on the day of the one after it
  same("another unread anchor builds again", all, {.unreadAnchorId = "h112"}, true);
  QList<ChatMessage> gap = all.mid(0);
  // h50 goes from between kept messages, which can't be expressed as a change at the two ends.
  // `all` itself keeps the message.
  gap.removeAt(50);
  same("a message gone from the middle builds again", gap, {.unreadAnchorId = "h112"}, true);
}

TEST_F(TimelineItemsTest, MessagesReplacedWhereTheyStoodGiveTheSameItemsAsAFullBuild) {
  // A state change makes only the replaced messages' items again; a change of
  // place, time or kind builds again from the start.
  TimelineItemBuilder full(clock);
  QList<ChatMessage> messages;
  // h0 to h39 are read, h40 is one's own, and h41 is the first unread message from someone else,
  // so the divider stands above it. h20 is a system chip, to cover that kind too.
  for (int i = 0; i < 60; ++i)
    messages.append(make({"h" + QString::number(i), now().addMicros(-qint64(60 - i) * 3'600'000'000LL), i % 4 == 0,
                          i < 40 ? ChatMessageState::read : ChatMessageState::delivered, ChatMessageStatus::undefined,
                          i == 20 ? std::optional<QString>("system") : std::nullopt}));
  const TimelineItemFacts facts{.anchorId = "h50", .unreadAnchorId = "h41"};
  struct Case {
    const char* what;
    std::function<void(QList<ChatMessage>&)> change;
    bool rebuilt;
    // Positions in the message list, not in the item list, where chips and the divider shift
    // everything.
    QList<qsizetype> replaced;
    // Expected where a deleted message becomes live again, not where one is deleted.
    bool placeholderDropped = false;
  };
  const auto read = [](QList<ChatMessage>& l, int i) { l[i] = l[i].copyWith({.state = ChatMessageState::read}); };
  // The cases share one message list and build on each other: the restoring case needs h43 deleted
  // by the case before it, so their order must stay.
  const std::vector<Case> cases = {
      {"read marks on the unread ones", [&](QList<ChatMessage>& l) { for (int i = 42; i < 60; i += 3) read(l, i); }, false,
       {42, 45, 48, 51, 54, 57}},
      {"the divider's message read", [&](QList<ChatMessage>& l) { read(l, 41); }, false, {41}},
      {"a message deleted", [](QList<ChatMessage>& l) { l[43] = l[43].copyWith({.status = ChatMessageStatus::deleted}); },
       false, {43}},
      {"the deleted one restored", [](QList<ChatMessage>& l) { l[43] = l[43].copyWith({.status = ChatMessageStatus::undefined}); },
       false, {43}, true},
      {"a system chip's meta", [](QList<ChatMessage>& l) {
         l[20] = l[20].copyWith({.meta = R"({"type":"message_pinned","message_id":"h3"})"});
       }, false, {20}},
      {"a message moved in time", [](QList<ChatMessage>& l) { l[10] = make({"h10", l[10]->sentAt.addMicros(60'000'000)}); },
       true, {}},
      {"another message in a message's place", [](QList<ChatMessage>& l) { l[11] = make({"x11", l[11]->sentAt}); }, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings the builder up to the list as it stands, so that the change reported below comes from
    // this case alone.
    builder.build(messages, facts);
    c.change(messages);
    full.build({}, {});
    const TimelineItemList expected = full.build(messages, facts);
    const TimelineItemList& got = builder.build(messages, facts);
    expectSameItems(got, expected);
    const TimelineItemChange& change = builder.lastChange();
    EXPECT_EQ(change.rebuilt, c.rebuilt);
    EXPECT_EQ(change.replaced, c.replaced);
    EXPECT_EQ(change.placeholderDropped, c.placeholderDropped);
    if (!c.rebuilt) {
      EXPECT_EQ(change.addedOldest + change.addedNewest, 0);
    }
    // Replaced messages must also be named in `restated`, by bubble key, or their rows would keep
    // the old content. The system chip h20 is looked up the same way. After a rebuild `replaced`
    // is empty and nothing is checked here.
    for (const qsizetype at : c.replaced) EXPECT_TRUE(change.restated.contains(builder.bubbleKeyFor(messages[at])));
  }
}

TEST_F(TimelineItemsTest, BubbleKeysFollowTheClientToken) {
  // The local message and the one with the server's id share a token and so a key, which lets the
  // row survive the change of id. Without a token the key is "msg-" and the id.
  const QString local = builder.bubbleKeyFor(make({"local-1", now(), true, {}, {}, {}, {}, "tok"}));
  EXPECT_EQ(builder.bubbleKeyFor(make({"srv-9", now(), true, {}, {}, {}, {}, "tok"})), local);
  EXPECT_EQ(builder.bubbleKeyFor(make({"srv-10", now()})), "msg-srv-10");
  EXPECT_EQ(formatTimelineDate(QDate(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(formatTimelineTime(QDateTime(QDate(2024, 3, 5), QTime(7, 4), kBerlin)), "07:04");
}

TEST(TombstoneDismissals, TheStoreActionFollowsTheReason) {
  using R = TombstoneDismissReason;
  using A = TombstoneStoreAction;
  using S = ChatMessageState;
  struct Case {
    bool isMe;
    S state;
    bool selfChat;
    R reason;
    A action;
  } cases[] = {
      {true, S::read, false, R::ownReadVisible, A::dismissReadDeletedTombstone},
      {true, S::delivered, false, R::ownReadVisible, A::none},  // own but not read
      {false, S::read, false, R::ownReadVisible, A::none},      // not own
      {false, S::read, false, R::animated, A::markMessageRead},
      {true, S::read, true, R::animated, A::markMessageRead},  // any message in the self chat
      {true, S::read, false, R::animated, A::dismissReadDeletedTombstone},
      {false, S::read, false, R::silent, A::purgeDeletedTombstoneSilent},
      {true, S::read, false, R::silent, A::purgeDeletedTombstoneSilent},
      // Never read: its read mark goes out instead, or the server's unread count stays.
      {false, S::delivered, false, R::silent, A::markMessageRead},
      {true, S::delivered, true, R::silent, A::markMessageRead},
  };
  for (const Case& c : cases) {
    // New for each row: it remembers what was dismissed, and all rows use the id x, so a shared
    // one would answer `none` from the second row on.
    TombstoneDismissals dismissals;
    const ChatMessage m = make({"x", DateTime::utc(0), c.isMe, c.state, ChatMessageStatus::deleted});
    SCOPED_TRACE(testing::Message() << "isMe=" << c.isMe << " state=" << int(c.state) << " reason=" << int(c.reason));
    EXPECT_EQ(dismissals.apply(m, c.reason, c.selfChat), c.action);
    // A second dismissal of the same placeholder does nothing.
    EXPECT_EQ(dismissals.apply(m, c.reason, c.selfChat), A::none);
  }
  // A live message is never dismissed as own-read-visible.
  TombstoneDismissals dismissals;
  // Differs from the table's first row just in not being deleted; that row gives
  // `dismissReadDeletedTombstone`.
  EXPECT_EQ(dismissals.apply(make({"y", DateTime::utc(0), true, S::read}), R::ownReadVisible, false), A::none);
}

}  // namespace

namespace {

TEST(TimelineBuildLog, SlowBuildsGiveOneLinePerTwoSeconds) {
  testing_support::FakeClock clock;
  QStringList lines;
  app::TimelineBuildLog log(clock, "c1", [&](const QString& details) { lines << details; });
  // Set once and added to each build noted afterwards: 1,000 µs of sorting plus 20,000 µs of
  // widgets is the 21.0 ms in the first line.
  log.setFilterSortMicros(1'000);
  log.noteListBuildCost(10, 14'999, 8);  // 15.999 ms in all: not slow
  EXPECT_TRUE(lines.isEmpty());
  log.noteListBuildCost(120, 20'000, 100);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], "slow list build chatId=c1 messages=100 items=120 sort=1.0ms widgets=20.0ms slowBuilds=1 max=21.0ms");
  clock.advance(std::chrono::milliseconds(1000));
  // These two take 41.0 ms and 18.0 ms with the sorting. Both are slow, but they come 1 s after
  // the last line, so they wait for the next one.
  log.noteListBuildCost(120, 40'000, 100);
  log.noteListBuildCost(120, 17'000, 100);
  EXPECT_EQ(lines.size(), 1);  // within 2 s: counted only
  // Now 2.001 s after the first line, so the next slow build may write again.
  clock.advance(std::chrono::milliseconds(1001));
  log.noteListBuildCost(121, 16'000, 101);
  ASSERT_EQ(lines.size(), 2);
  // The count and the maximum start anew after a line: the three builds are those of 40, 17 and 16
  // ms, and the largest is 40 + 1 ms.
  EXPECT_EQ(lines[1], "slow list build chatId=c1 messages=101 items=121 sort=1.0ms widgets=16.0ms slowBuilds=3 max=41.0ms");
}

TEST(TimelineDateEntries, EachDayLeadsToItsOldestMessageNewestDayFirst) {
  // Days 1 and 3 have two messages each and day 2 has none, so three entries are expected, with a
  // and c standing for their days and no entry for day 2.
  std::vector<std::pair<QString, int>> spec = {{"a", 1}, {"b", 1}, {"c", 3}, {"d", 3}, {"e", 4}};
  QList<app::ChatMessage> messages;
  for (const auto& [id, day] : spec) {
    app::ChatMessageFields f;
    f.id = id;
    // 10:00 in Berlin is 09:00 UTC in February, so the date is the same in both zones.
    f.sentAt = app::DateTime::utc(QDateTime(QDate(2026, 2, day), QTime(10, 0), kBerlin).toMSecsSinceEpoch() * 1000);
    messages.append(app::ChatMessage(f));
  }
  const QList<app::TimelineDateEntry> entries = app::timelineDateEntries(messages);
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].day, QDate(2026, 2, 4));
  EXPECT_EQ(entries[0].messageId, "e");
  EXPECT_EQ(entries[1].messageId, "c");
  EXPECT_EQ(entries[2].messageId, "a");
  EXPECT_EQ(app::formatTimelineDate(entries[2].day), "01.02.2026");
}

}  // namespace
