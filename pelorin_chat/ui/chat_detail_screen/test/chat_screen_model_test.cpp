// The build's decisions without widgets: the mode order, the chat facts of
// the app bar (title, tappable title, call button), the new-tail rule and
// the kept timeline order.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

namespace app {
namespace {

// Without a title argument the chat's title is a null string, which the self chat row relies on to
// reach the fallback title "Chat".
Chat chat(const QString& id, ChatType type, QList<QString> participants, const QString& title = {}) {
  ChatFields f;
  f.id = id;
  f.type = type;
  f.participantIds = std::move(participants);
  f.title = title;
  return Chat(f);
}

// The time is in microseconds and fills both sentAt and updatedAt. The state keeps its default,
// which the new-tail tests count as unread: an incoming message joins the unread block unless a
// test copies it with the read state.
ChatMessage message(const QString& id, bool isMe, qint64 sentMicros) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c1";
  f.isMe = isMe;
  f.sentAt = DateTime::utc(sentMicros);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}

TEST(ChatScreenMode, SearchThenSelectionThenReadOnlyThenNormal) {
  struct Row {
    bool search, selection, readOnly;
    ChatScreenMode mode;
  };
  // The first three rows drop one flag at a time from the front, so each shows which mode wins
  // among the flags still set. The last row has search alone, without the other two flags.
  for (const Row& r : {Row{true, true, true, ChatScreenMode::search}, Row{false, true, true, ChatScreenMode::selection},
                       Row{false, false, true, ChatScreenMode::readOnly}, Row{false, false, false, ChatScreenMode::normal},
                       Row{true, false, false, ChatScreenMode::search}}) {
    EXPECT_EQ(chatScreenMode(r.search, r.selection, r.readOnly), r.mode)
        << r.search << r.selection << r.readOnly;
  }
}

TEST(ChatScreenFacts, TitleCallButtonAndTappableTitleByChatKind) {
  AppData d;
  // This id marks "me" as the own side in the participant lists below, which leaves "u1" as the
  // peer whose contact name is looked up.
  d.accountQrId = "me";
  PelorinContact contact;
  contact.id = "u1";
  contact.name = "Uma (contact)";
  d.pelorinContacts = {contact};
  struct Row {
    Chat chat;
    QString title;
    bool tappable, call;
  };
  // Row c also has the contact "u1" among its members yet keeps "Team", so a contact's name
  // replaces the title only in a one-to-one chat. Rows d and g both list just "me" but differ in
  // tappable title and call button, so the chat type counts as well as the participants.
  const QList<Row> rows = {
      {chat("a", ChatType::p2P, {"me", "u1"}, "Uma"), "Uma (contact)", true, true},    // the contact's name wins
      {chat("b", ChatType::personal, {"me", "u2"}, "Ugo"), "Ugo", true, true},         // a peer without contact
      {chat("c", ChatType::privateGroup, {"me", "u1", "u2"}, "Team"), "Team", true, true},
      {chat("d", ChatType::publicChannel, {"me"}, "News"), "News", true, true},
      {chat("e", ChatType::service, {"me", "svc"}, "Service"), "Service", false, false},
      {chat("f", ChatType::aiBot, {"me", "bot"}, "Bot"), "Bot", false, false},
      {chat("g", ChatType::personal, {"me"}), "Chat", false, false},                    // the self chat, no title
  };
  for (const Row& r : rows) {
    const ChatScreenFacts f = chatScreenFacts(r.chat, d, {});
    EXPECT_EQ(f.title, r.title) << r.chat->id.toStdString();
    EXPECT_EQ(f.titleTappable, r.tappable) << r.chat->id.toStdString();
    EXPECT_EQ(f.callButton, r.call) << r.chat->id.toStdString();
  }
  // These two checks pick rows by position: the self chat must stay last and the group third.
  EXPECT_TRUE(chatScreenFacts(rows.last().chat, d, {}).selfChat);
  EXPECT_TRUE(chatScreenFacts(rows[2].chat, d, {}).severalOthers);
}

TEST(ChatScreenFacts, SecretModeShowsOnlyWithAPartnerAddressAndTheChatInSecretMode) {
  AppData d;
  d.accountQrId = "me";
  const Chat c = chat("a", ChatType::p2P, {"me", "u1"});
  // Each condition is first tried alone: an address without the chat in the set, then the chat in
  // the set without an address.
  EXPECT_FALSE(chatScreenFacts(c, d, "addr").secretModeShown);
  d.hvEncryptedChatIds = {"a"};
  EXPECT_FALSE(chatScreenFacts(c, d, {}).secretModeShown);
  EXPECT_TRUE(chatScreenFacts(c, d, "addr").secretModeShown);
}

TEST(NewTail, TheFirstTailIsOnlyStoredLaterIncomingJoinTheUnreadBlockOwnDoNot) {
  // The same fields go through every call, since the stored tail id and the unread block carry
  // over. The steps depend on their order.
  ChatScreenFields f;
  QList<ChatMessage> list = {message("m1", false, 1)};
  EXPECT_EQ(noteNewTail(list, false, f).tailScan, false);
  EXPECT_EQ(f._lastTailMessageId, QString("m1"));
  EXPECT_TRUE(f._unreadBlockIds.isEmpty());

  list.append(message("m2", false, 2));
  EXPECT_TRUE(noteNewTail(list, false, f).tailScan);
  EXPECT_TRUE(f._unreadBlockIds.contains("m2"));
  EXPECT_FALSE(noteNewTail(list, false, f).changed);  // the same tail again

  list.append(message("m3", true, 3));
  EXPECT_TRUE(noteNewTail(list, false, f).tailScan);
  EXPECT_FALSE(f._unreadBlockIds.contains("m3"));

  list.append(message("m4", true, 4));
  noteNewTail(list, true, f);  // the self chat: own messages join too
  EXPECT_TRUE(f._unreadBlockIds.contains("m4"));
}

TEST(NewTail, EveryIncomingMessageOfABurstJoinsTheUnreadBlock) {
  ChatScreenFields f;
  QList<ChatMessage> list = {message("m1", false, 1)};
  noteNewTail(list, false, f);
  // Three arrive in one build: the two incoming unread ones join, the own one and a read one do not.
  list.append(message("m2", false, 2));
  list.append(message("m3", true, 3));
  // The read message sits between two unread ones, so the scan has to pass over it and go on to
  // m5. A rule that looked at the newest message alone would yield just m5 and miss m2.
  list.append(message("m4", false, 4).copyWith({.state = ChatMessageState::read}));
  list.append(message("m5", false, 5));
  EXPECT_TRUE(noteNewTail(list, false, f).tailScan);
  EXPECT_EQ(f._unreadBlockIds, (QSet<QString>{"m2", "m5"}));
  EXPECT_EQ(f._lastTailMessageId, QString("m5"));
}

TEST(ChatLookup, ASeenChatThatIsGoneCloses) {
  ChatScreenFields f;
  f.chatId = "a";
  AppData d;
  EXPECT_FALSE(lookUpChat(d, f).close);  // not in the state yet: stays open
  d.chats = {chat("a", ChatType::p2P, {"me", "u1"})};
  // This lookup also records in the fields that the chat was seen. That is why the same empty chat
  // list gives no close before it and a close after it.
  EXPECT_TRUE(lookUpChat(d, f).chat.has_value());
  d.chats.clear();
  EXPECT_TRUE(lookUpChat(d, f).close);
}

// Sets the same fields as an own message from the helper above, so the "local-" prefix of the id
// is all that tells the sorter it is a local one.
ChatMessage localMessage(const QString& id, qint64 sentMicros) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c1";
  f.isMe = true;
  f.sentAt = DateTime::utc(sentMicros);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}

QStringList idsOf(const QList<ChatMessage>& messages) {
  QStringList ids;
  for (const ChatMessage& m : messages) ids << m->id;
  return ids;
}

TEST(SortedMessages, LocalMessagesAfterServerOnesElseBySendTime) {
  SortedChatMessages sorted;
  // The local message has the earliest time, 0 against 10 and 20, and must still come last.
  const MessageList list({message("m2", false, 20), localMessage("local-1", 0), message("m1", false, 10)});
  EXPECT_EQ(idsOf(sorted.update(list)), (QStringList{"m1", "m2", "local-1"}));
}

TEST(SortedMessages, WhatTheListGainsIsPlacedAsAWholeSortPlacesIt) {
  // Each step changes the store's list as the store does; the kept order must
  // equal a fresh sort of the new list, ties in the list's order.
  struct Step {
    const char* what;
    std::function<MessageList(const MessageList&)> change;
  };
  QList<ChatMessage> start;
  for (int i = 0; i < 150; ++i) start.append(message(QStringLiteral("m%1").arg(i), i % 3 == 0, 1'000 + i * 10));
  // The steps build on one another: each gets the list the previous one left, so indexes and ids
  // used later depend on the earlier steps and their order.
  const std::vector<Step> steps = {
      {"an older page at the end of the list",
       [](MessageList l) {
         // Times 0 to 690 all lie before the first kept message at 1000, so these go to the front
         // although they are appended at the end.
         for (int i = 0; i < 70; ++i) l.append(message(QStringLiteral("old%1").arg(i), false, i * 10));
         return l;
       }},
      {"newer ones and one at the time of a kept one",
       [](MessageList l) {
         // Time 1200 is also that of m20 (1000 + 20 * 10). As m20 stands earlier in the list, the
         // tie must be placed right after it.
         l.append(message("tie", false, 1'000 + 20 * 10));
         l.append(message("new", false, 9'000));
         return l;
       }},
      {"an own message still sending", [](MessageList l) { return l.appended(localMessage("local-1", 5)); }},
      {"a kept message replaced (not only gains)",
       [](MessageList l) { return l.replacedAt(3, message("m3", false, 99'999)); }},
      {"nothing changed", [](MessageList l) { return l; }},
      {"state changes where the messages stood, a tie among them",
       [](MessageList l) {
         // Index 20 is m20, the other half of the tie, and the last two entries are local-1 and
         // "new". No time changes, so the order must hold while the records are replaced.
         for (const qsizetype at : {qsizetype(5), qsizetype(20), l.size() - 1, l.size() - 2})
           l = l.replacedAt(at, l.at(at).copyWith({.state = ChatMessageState::read}));
         const std::optional<qsizetype> tie = l.indexOfId("tie");
         return l.replacedAt(*tie, l.at(*tie).copyWith({.state = ChatMessageState::read}));
       }},
      {"a state change and a move in one", [](MessageList l) {
         l = l.replacedAt(7, l.at(7).copyWith({.state = ChatMessageState::read}));
         // Time 1 moves m8 from 1080 to between old0 at 0 and old1 at 10, while m7 in the same
         // update only changes state.
         return l.replacedAt(8, message("m8", false, 1));
       }},
  };
  SortedChatMessages kept;
  MessageList list(start);
  // Gives the kept sorter its first order, so that every step below is an update of an existing
  // order and not a first sort.
  kept.update(list);
  for (const Step& step : steps) {
    list = step.change(list);
    // A new sorter in each round has no earlier order to build on, which makes it the reference
    // for the kept one.
    SortedChatMessages fresh;
    const QList<ChatMessage> got = kept.update(list);
    EXPECT_EQ(idsOf(got), idsOf(fresh.update(list))) << step.what;
    // Ids alone would still match if the kept order held on to a message from before a state
    // change, so the messages themselves are compared too.
    EXPECT_TRUE(got == fresh.update(list)) << step.what << ": the same records";
  }
}

}  // namespace
}  // namespace app
