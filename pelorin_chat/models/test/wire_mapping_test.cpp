/*
 * Exercises the pure functions that turn message events into new messages and messages into a
 * chat's preview, along with the read-flow decision and the enum text parsers. Helpers build a
 * message and a chat whose fields are all filled enough to show what a function keeps or clears.
 * Several tests chain the steps as the program would: a local message is swapped or deleted by the
 * reducer, and the result is handed to the preview functions. The localized text lookup is
 * process-wide state, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include "models/message_meta.h"
#include "models/model_texts.h"
#include "models/wire_mapping.h"

using namespace app;

namespace {

// Builds a message in chat c1 with equal sent and updated times.
ChatMessage msg(const char* id, std::optional<QString> type = std::nullopt, std::optional<QString> meta = std::nullopt,
                const char* text = "", std::optional<ChatMessage> forwarded = std::nullopt) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c1";
  f.type = std::move(type);
  f.meta = std::move(meta);
  f.text = text;
  f.sentAt = DateTime::local(1'000'000);
  f.updatedAt = f.sentAt;
  // Every message carries one reaction, so a test can tell whether an operation preserved the
  // reactions.
  f.reactions = {*MessageReaction::fromParts({}, {}, "👍", "", "u1", DateTime::local(0), DateTime::local(0))};
  // The forwarded copy is held as a shared pointer to const; without one the field stays null, and
  // forwarded() is then expected to give null.
  if (forwarded) f.forwardedMessage = std::make_shared<const ChatMessage>(*forwarded);
  return ChatMessage(f);
}

// All preview fields start with recognisable old values, so a field left untouched cannot pass for
// one that was cleared.
Chat chatWithPreview() {
  ChatFields f;
  f.id = "c1";
  f.title = "C";
  f.lastMessage = "old";
  f.lastMessageId = "9";
  f.lastMessageIsMe = true;
  f.lastMessageAt = DateTime::local(5);
  f.unreadCount = 4;
  return Chat(f);
}

}  // namespace

TEST(ReduceMessage, SwapKeepsLocalFileFactsAndClientToken) {
  // The local meta knows the path and the size in pixels; the last argument, 640, is the width
  // checked below.
  const QString localMeta = FileMessageMeta::buildOptimisticMetaJson("image/png", 0, "a.png", 3, 480, "/tmp/a.png", 640);
  const ChatMessage local = msg("local-1-ff", QString("file"), localMeta);
  // The service's meta has an upload id and no local facts, so the merged meta must draw on both
  // sides.
  const ChatMessage server = msg("77", QString("file"), QString(R"({"type":"file","data":{"upload_id":5}})"));
  const ChatMessage merged = reduceMessage(local, Swapped{server});
  EXPECT_EQ(merged->id, "77");
  // The local message had no token, so its own id takes that role and still links the new id 77 to
  // the optimistic row.
  EXPECT_EQ(merged->clientToken, QString("local-1-ff"));
  const auto file = FileMessageMeta::tryParse(merged->meta);
  EXPECT_EQ(file->uploadId, 5);
  EXPECT_EQ(file->localPath, "/tmp/a.png");
  EXPECT_EQ(file->width, 640);

  // An existing token wins over the id, so it survives the swap unchanged.
  const ChatMessage withToken = local.copyWith({.clientToken = QString("local-0-aa")});
  EXPECT_EQ(reduceMessage(withToken, Swapped{server})->clientToken, QString("local-0-aa"));
  // The server copy 78 has no forwarded message; the local one must be carried over.
  const ChatMessage text = reduceMessage(msg("local-2", std::nullopt, std::nullopt, "hi", server), Swapped{msg("78")});
  ASSERT_NE(text.forwarded(), nullptr);
  EXPECT_EQ((*text.forwarded())->id, "77");
}

TEST(ReduceMessage, SoftDeleteKeepsMetaAndReactions) {
  const ChatMessage m = msg("5", QString("file"), QString("{}"), "hello");
  // Deletion empties the text and sets the status, but the meta stays, which the preview of a
  // deleted forward relies on.
  const ChatMessage deleted = reduceMessage(m, SoftDeleted{});
  EXPECT_TRUE(deleted->text.isEmpty());
  EXPECT_EQ(deleted->status, ChatMessageStatus::deleted);
  EXPECT_EQ(deleted->statusCode, QString("Deleted"));
  EXPECT_EQ(deleted->meta, QString("{}"));
  EXPECT_EQ(deleted->reactions.size(), 1);
}

TEST(ChatPreview, EmptyDeletedAndForwardCases) {
  const Chat cleared = chatWithLastMessagePreview(chatWithPreview(), QList<ChatMessage>{});
  EXPECT_TRUE(cleared->lastMessage.isEmpty());
  EXPECT_TRUE(cleared->lastMessageId.isEmpty());
  EXPECT_FALSE(cleared->lastMessageIsMe);
  // Clearing the preview leaves the time and the unread count alone, so the chat does not jump in
  // a list sorted by time.
  EXPECT_EQ(cleared->lastMessageAt, DateTime::local(5));
  EXPECT_EQ(cleared->unreadCount, 4);

  // "{m}" and "{f}" are mere markers that tell whether the preview took its meta from the source
  // or from the forward.
  const ChatMessage source = msg("s", QString("file"), QString("{m}"), "source text");
  const ChatMessage emptyForward = msg("f1", QString("forward"), QString("{f}"), "", source);
  Chat p = chatWithLastMessagePreview(chatWithPreview(), QList{emptyForward});
  EXPECT_EQ(p->lastMessage, "source text");
  EXPECT_EQ(p->lastMessageType, "file");
  // Text and type come from the source, but the id is that of the forward, the message that is
  // really last in this chat.
  EXPECT_EQ(p->lastMessageId, "f1");
  // The service's copy of a sent forward says "Text" and has no meta; its
  // forwarded copy still makes it a forward.
  const ChatMessage sent = reduceMessage(emptyForward, Swapped{msg("77", QString("Text"), std::nullopt, "", source)});
  p = chatWithLastMessagePreview(chatWithPreview(), QList{sent});
  EXPECT_EQ(p->lastMessage, "source text");
  EXPECT_EQ(p->lastMessageType, "file");
  EXPECT_EQ(p->lastMessageMeta, "{m}");
  EXPECT_EQ(p->lastMessageId, "77");
  // A forward with text of its own is previewed as itself, so its type is "forward" and not
  // "file".
  const ChatMessage ownText = msg("f2", QString("forward"), QString("{f}"), "mine", source);
  EXPECT_EQ(chatWithLastMessagePreview(chatWithPreview(), QList{ownText})->lastMessageType, "forward");

  const ChatMessage deleted = reduceMessage(emptyForward, SoftDeleted{});
  // Goes through the MessageList overload, while the other calls use QList.
  p = chatWithLastMessagePreview(chatWithPreview(), MessageList(QList{deleted}));
  EXPECT_EQ(p->lastMessage, "Message deleted");
  EXPECT_EQ(p->lastMessageMeta, "{m}");
  setLocalizedTextLookup([](QStringView key) -> std::optional<QString> {
    return key == u"messageDeleted" ? std::optional<QString>("Сообщение удалено") : std::nullopt;
  });
  EXPECT_EQ(chatWithLastMessagePreview(chatWithPreview(), QList{deleted})->lastMessage, "Сообщение удалено");
  // An empty lookup restores the built-in English text for the tests that follow.
  setLocalizedTextLookup({});
}

TEST(ReadFlow, NeedsReadAfterInfoTruthTable) {
  using S = ChatMessageState;
  using St = ChatMessageStatus;
  struct Case {
    bool isMe, selfChat;
    S stored, server;
    St status;
    bool expected;
  };
  // The sixth row is the edited case: read here, then updated on the server and back to delivered,
  // so it must be marked read again. The seventh differs in the stored state alone, and since the
  // message was never read here, nothing is due.
  const Case cases[] = {
      {false, false, S::delivered, S::read, St::deleted, false},   // server already read
      {true, true, S::delivered, S::read, St::undefined, false},   // read wins over self chat
      {true, false, S::read, S::delivered, St::deleted, false},    // own message elsewhere
      {true, true, S::created, S::delivered, St::undefined, true}, // own message in self chat
      {false, false, S::created, S::delivered, St::deleted, true},
      {false, false, S::read, S::delivered, St::updated, true},
      {false, false, S::delivered, S::delivered, St::updated, false},
      {false, false, S::delivered, S::created, St::undefined, false},
  };
  for (const Case& c : cases) {
    const ChatMessage m = msg("1").copyWith({.state = c.stored});
    // isMe is set on a copy of the fields, from which a new message is built.
    ChatMessageFields f = *m;
    f.isMe = c.isMe;
    EXPECT_EQ(chat_message_read_flow::needsReadAfterInfo(ChatMessage(f), c.selfChat, c.server, c.status), c.expected)
        << c.isMe << c.selfChat << int(c.stored) << int(c.server) << int(c.status);
  }
}

TEST(EnumTexts, FromAnyAndExact) {
  // The tolerant parsers trim and ignore case, and give no value for unknown or empty text.
  EXPECT_EQ(chatMessageStateFromAny(u"  READ "), ChatMessageState::read);
  EXPECT_FALSE(chatMessageStateFromAny(u"seen"));
  EXPECT_FALSE(chatMessageStateFromAny(u""));
  EXPECT_EQ(chatMessageStatusFromAny(u"Deleted"), ChatMessageStatus::deleted);
  EXPECT_EQ(chatTypeFromXmlValue(u"P2P"), ChatType::p2P);
  // This parser is exact and has no empty result: a different letter case gives unknown.
  EXPECT_EQ(chatTypeFromXmlValue(u"p2p"), ChatType::unknown);
  EXPECT_EQ(debugText(ChatMessageState::read), "ChatMessageState.read");
}
