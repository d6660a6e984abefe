/*
 * Feeds hand-built server records to chatMessageFromApi and compares the resulting fields. One
 * test runs a table of sender, id and state combinations, one checks the plain fields, the times
 * and a forwarded copy, and one checks which reactions survive. The helpers below fill in what a
 * case does not care about, so each case states just the values it is about.
 */
#include <gtest/gtest.h>

#include "data/message_mapping/chat_message_from_api.h"

using namespace app;

namespace {

// The value ends in a fraction of .123456 seconds, so a mapping that cut times to milliseconds
// would show up in the substitute ids.
constexpr qint64 kCreated = 1'768'478'400'123'456;  // microseconds, UTC

vcapp::ChatMessage record(std::optional<QString> id, std::optional<QString> userId,
                          ChatMessageState state = ChatMessageState::undefined) {
  vcapp::ChatMessage r;
  r.id = std::move(id);
  r.userId = std::move(userId);
  r.state = state;
  r.created = ApiDateTime::utc(kCreated);
  // Five seconds after the creation, so that a mix-up of the two times is noticed.
  r.updated = ApiDateTime::utc(kCreated + 5'000'000);
  return r;
}

// Id and times are the same for each reaction; the tests tell them apart by symbol, name and user.
vcapp::ChatMessageReaction reaction(std::optional<QString> symbol, std::optional<QString> name,
                                    std::optional<QString> userId) {
  vcapp::ChatMessageReaction r;
  r.id = QString("r1");
  r.symbol = std::move(symbol);
  r.name = std::move(name);
  r.userId = std::move(userId);
  r.created = ApiDateTime::utc(1000);
  r.updated = ApiDateTime::utc(2000);
  return r;
}

// The account "me" is listed as a contact on purpose: the empty name expected for an own message
// then proves that the look-up was skipped, not that it found nothing.
const QList<PelorinContact> kContacts = {PelorinContact{.id = "bob", .name = "Bob"},
                                         PelorinContact{.id = "me", .name = "Me as a contact"}};

}  // namespace

TEST(ChatMessageFromApi, SenderIdStateAndName) {
  // The first text names the row in failure output, the next three values go into the record, and
  // the rest is what the message must hold.
  struct Case {
    const char* what;
    std::optional<QString> id;
    std::optional<QString> userId;
    ChatMessageState state;
    QString expectedId;
    bool isMe;
    QString senderName;
    ChatMessageState expectedState;
  };
  // The substitute id carries the trimmed sender, so the rows with " bob " and "bob" expect the
  // same one.
  const QString srvBob = QString("srv-%1-bob").arg(kCreated);
  const Case cases[] = {
      {"server id kept", QString("m1"), QString("bob"), ChatMessageState::read, "m1", false, "Bob",
       ChatMessageState::read},
      {"blank id, padded sender", QString("  "), QString(" bob "), ChatMessageState::delivered, srvBob, false, "Bob",
       ChatMessageState::delivered},
      {"no id at all", std::nullopt, QString("bob"), ChatMessageState::read, srvBob, false, "Bob",
       ChatMessageState::read},
      {"incoming undefined reads as created", QString("m2"), QString("bob"), ChatMessageState::undefined, "m2",
       false, "Bob", ChatMessageState::created},
      {"own undefined stays undefined", QString("m3"), QString(" me"), ChatMessageState::undefined, "m3", true, "",
       ChatMessageState::undefined},
      {"unknown sender has no name", QString("m4"), QString("carol"), ChatMessageState::read, "m4", false, "",
       ChatMessageState::read},
      {"no sender: not mine, created", QString("m5"), std::nullopt, ChatMessageState::undefined, "m5", false, "",
       ChatMessageState::created},
      {"sender id compared exactly", QString("m6"), QString("Bob"), ChatMessageState::read, "m6", false, "",
       ChatMessageState::read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChatMessage m = chatMessageFromApi(record(c.id, c.userId, c.state), "chat-1", QString("me"), kContacts);
    EXPECT_EQ(m->id, c.expectedId);
    EXPECT_EQ(m->userId, c.userId);  // as sent, blanks included
    EXPECT_EQ(m->isMe, c.isMe);
    EXPECT_EQ(m->senderName, c.senderName);
    EXPECT_EQ(m->state, c.expectedState);
  }
  // Without an own user id nothing is the user's.
  EXPECT_FALSE(chatMessageFromApi(record(QString("m7"), QString("me")), "c", std::nullopt, kContacts)->isMe);
}

// The outer message is the user's own and the inner one is bob's, so the copy has to find its own
// sender and state instead of taking over those of the outer message.
TEST(ChatMessageFromApi, FieldsTimesAndForwardedCopy) {
  vcapp::ChatMessage inner = record(QString("f1"), QString("bob"));
  inner.text = QString("original");
  inner.reactions = QList{reaction(QString("👍"), std::nullopt, QString("me"))};
  vcapp::ChatMessage r = record(QString("m1"), QString("me"), ChatMessageState::delivered);
  r.type = QString("forward");
  r.meta = QString("{}");
  r.status = ChatMessageStatus::updated;
  r.starred = true;
  // The inner record is copied at this point, so it has to be complete before.
  r.forwardedMessage = std::make_shared<const vcapp::ChatMessage>(inner);

  const ChatMessage m = chatMessageFromApi(r, "chat-1", QString("me"), kContacts);
  EXPECT_EQ(m->chatId, "chat-1");
  EXPECT_EQ(m->type, QString("forward"));
  EXPECT_EQ(m->meta, QString("{}"));
  // The record was given no text, which reads as an empty string.
  EXPECT_EQ(m->text, "");
  EXPECT_EQ(m->statusCode, QString("Updated"));
  EXPECT_EQ(m->status, ChatMessageStatus::updated);
  EXPECT_FALSE(m->statusDescription);
  EXPECT_EQ(m->sentAt, DateTime::local(kCreated));
  EXPECT_EQ(m->updatedAt, DateTime::local(kCreated + 5'000'000));
  EXPECT_EQ(m->localSendStatus, LocalSendStatus::none);
  EXPECT_FALSE(m->clientToken);
  EXPECT_TRUE(m->starred);
  EXPECT_TRUE(m->reactions.isEmpty());

  // An assertion that ends the test, because the next line dereferences the pointer.
  ASSERT_NE(m.forwarded(), nullptr);
  const ChatMessage& copy = *m.forwarded();
  EXPECT_EQ(copy->chatId, "");
  EXPECT_EQ(copy->text, "original");
  EXPECT_EQ(copy->senderName, "Bob");
  // The inner record was left undefined and comes from bob, so it reads as created; an own message
  // would have stayed undefined.
  EXPECT_EQ(copy->state, ChatMessageState::created);
  ASSERT_EQ(copy->reactions.size(), 1);
  // The reaction came with a symbol and no name, and the symbol fills the gap.
  EXPECT_EQ(copy->reactions[0].name, "👍");
}

TEST(ChatMessageFromApi, ReactionsWithoutSymbolOrUserAreDropped) {
  vcapp::ChatMessage r = record(QString("m1"), QString("bob"));
  r.reactions = QList{reaction(QString(""), QString(""), QString("u1")),      // neither symbol nor name
                      reaction(std::nullopt, QString("heart"), QString("u2")),  // the name stands in
                      reaction(QString("🔥"), QString("fire"), std::nullopt),   // no user
                      reaction(QString("🔥"), QString("fire"), QString("u3"))};
  const ChatMessage m = chatMessageFromApi(r, "c", QString("me"), {});
  // Four go in and two come out; the check also guards the indexing below.
  ASSERT_EQ(m->reactions.size(), 2);
  EXPECT_EQ(m->reactions[0].symbol, "heart");
  EXPECT_EQ(m->reactions[0].userId, "u2");
  // This is the fourth input: the third has the same symbol but no user.
  EXPECT_EQ(m->reactions[1].symbol, "🔥");
  // Reaction times stay as the server gave them (UTC).
  EXPECT_EQ(m->reactions[1].createdAt, DateTime::utc(1000));
  EXPECT_EQ(m->reactions[1].updatedAt, DateTime::utc(2000));
  EXPECT_EQ(m->reactions[1].id, QString("r1"));
}
