// The socket message pipeline and its payload readers, on the payloads the
// server sends and on malformed ones.
#include <gtest/gtest.h>

#include "state/realtime/socket_chat_message_pipeline.h"

namespace {

using namespace app;
using nlohmann::json;

// The pipeline reads `ctx` through a callback that returns a reference, so each call sees the
// fixture's current context. `ctx` in turn points into `contacts`. Both are declared before
// `pipeline` and therefore outlive it.
struct PipelineFixture : ::testing::Test {
  QList<PelorinContact> contacts{PelorinContact{"ann", "Ann", {}, {}, {}}};
  SocketPayloadContext ctx;
  QList<qint64> resolving;
  QStringList logs;
  std::unique_ptr<SocketChatMessagePipeline> pipeline;
  void SetUp() override {
    ctx.accountInternalId = 1001;
    ctx.accountQrId = "alice";
    ctx.contacts = &contacts;
    ctx.socketUserId = "alice";
    // One public id is known, 1002 as "bob". Other internal ids, the account's own 1001 included,
    // have no cached answer, and a reader that asks to resolve one leaves it in `resolving`.
    ctx.cachedPublicId = [](qint64 n) -> std::optional<QString> {
      if (n == 1002) return QString("bob");
      return std::nullopt;
    };
    ctx.startResolve = [this](qint64 n) { resolving << n; };
    // The reaction reader gets a fixed time so that its results don't depend on the wall clock,
    // and the log sink keeps whole lines for exact comparison.
    pipeline = std::make_unique<SocketChatMessagePipeline>(
        [this]() -> const SocketPayloadContext& { return ctx; },
        [this](const Payload& p) { return tryReactionsFromSocketPayload(p, ctx, DateTime::utc(0)); },
        [this](const QString& t) { logs << t; });
  }
  // `json::parse` throws on malformed text, so a typo in a payload fails the test with an
  // exception and can't pass as a no-op.
  SocketChatMessageResult action(const char* text) { return pipeline->applyChatMessageAction(json::parse(text)); }
  SocketChatMessageResult system(const char* text) { return pipeline->applySystemNotification(json::parse(text)); }
};

TEST_F(PipelineFixture, ChatMessageActionsToEvents) {
  struct Case {
    const char* payload;
    std::optional<ChatServerEvent> event;
  };
  // Action words match in any letter case, and the message id may come as `message_id`, `_id` or
  // `chatmessage_id`. A reaction's own `id` ("rx-1") must not pass for the message's, hence no
  // event. "created" without a readable message still reports the state in `aasm_state`. Without a
  // chat id or a message id nothing comes out.
  const Case cases[] = {
      {R"({"chat_id":"c1","action":"Updated","message_id":"m1"})", MessageEdited{"c1", "m1"}},
      {R"({"chat_id":"c1","action":"deleted","_id":"m1"})", MessageDeleted{"c1", "m1"}},
      {R"({"chat_id":"c1","action":"deleted"})", std::nullopt},
      {R"({"chat_id":"c1","action":"reaction-created","chatmessage_id":"m2","reactions":[]})", MessageReactionsChanged{"c1", "m2"}},
      {R"({"chat_id":"c1","action":"reaction-created","id":"rx-1"})", std::nullopt},
      {R"({"chat_id":"c1","action":"delivered","message_id":"m3","action_user_id":1002})",
       MessageStateChanged{"c1", "m3", ChatMessageState::delivered, QString("1002")}},
      {R"({"chat_id":"c1","action":"messageReadByAllUsers","message_id":"m3"})", MessageStateChanged{"c1", "m3", ChatMessageState::read, std::nullopt}},
      {R"({"chat_id":"c1","action":"read"})", std::nullopt},
      {R"({"chat_id":"c1","action":"created","message_id":"m4","aasm_state":"Read"})", MessageStateChanged{"c1", "m4", ChatMessageState::read, std::nullopt}},
      {R"({"action":"read","message_id":"m3"})", std::nullopt},
      {R"({"chat_id":{"x":1},"action":"read","message_id":"m3"})", std::nullopt},  // wrong type = absent
  };
  for (const auto& c : cases) {
    const auto r = action(c.payload);
    // A case without an event expects a complete no-op, so a stray optimistic message or typing
    // change would fail here too.
    if (!c.event) {
      EXPECT_TRUE(r.isNoop()) << c.payload;
      continue;
    }
    // The assertion stops the test before `r.events[0]` is read from an empty list.
    ASSERT_EQ(r.events.size(), 1) << c.payload;
    // Events are compared by their text form, which carries the ids, the state and the acting
    // user, so a mismatch prints readably.
    EXPECT_EQ(eventText(r.events[0]), eventText(*c.event)) << c.payload;
    EXPECT_FALSE(r.optimistic);
    EXPECT_FALSE(r.clearTypingChatId);
  }
}

TEST_F(PipelineFixture, CreatedMessagesAreOptimisticOrFallBack) {
  // Readable: the message itself, typing of its author cleared.
  auto r = action(R"({"action":"created","chat_id":"c1","_id":"m9","user_id":1002,"text":"hi","sent_at":"2024-05-01T10:00:00"})");
  ASSERT_TRUE(r.optimistic);
  EXPECT_TRUE(r.events.isEmpty());
  // The payload's author is 1002; "bob" comes from `cachedPublicId`.
  EXPECT_EQ((*r.optimistic)->userId, "bob");
  EXPECT_FALSE((*r.optimistic)->isMe);
  // A sent time without a zone is read as UTC, so it is the same instant as the text with "Z". The
  // message holds it as local time, which is why instants are compared here and `isUtc()` is false
  // below.
  EXPECT_EQ((*r.optimistic)->sentAt.microsecondsSinceEpoch(), DateTime::tryParse(u"2024-05-01T10:00:00Z")->microsecondsSinceEpoch());
  EXPECT_FALSE((*r.optimistic)->sentAt.isUtc());
  EXPECT_EQ(r.clearTypingChatId, "c1");
  // Typing is cleared under the id the payload carried, 1002, not under the resolved "bob",
  // because a typing entry may be kept by internal id.
  EXPECT_EQ(r.clearTypingUserId, "1002");
  EXPECT_EQ(logs, QStringList({"a6 chatId=c1 id=m9 actionUserId= clientMessageId=<none>", "optimistic chatId=c1 id=m9 isMe=false"}));
  // Emptied so that the next exact comparison sees the lines of one action.
  logs.clear();
  // The acting user "u%2" looks like a `QString::arg` placeholder. The log line must keep it
  // verbatim; filling the placeholders one after another would put a later value in its place.
  action(R"({"action":"created","chat_id":"c1","_id":"m8","user_id":"alice","action_user_id":"u%2","uid":"t1","text":"hi","sent_at":"2024-05-01T10:00:00"})");
  EXPECT_EQ(logs, QStringList({"a6 chatId=c1 id=m8 actionUserId=u%2 clientMessageId=t1", "optimistic chatId=c1 id=m8 isMe=true"}));
  // No parsable sent time: MessageReceived, typing still cleared.
  r = action(R"({"action":"created","chat_id":"c1","_id":"m9","user_id":"ann","text":"hi","sent_at":"yesterday"})");
  ASSERT_EQ(r.events.size(), 1);
  EXPECT_EQ(eventTypeName(r.events[0]), "MessageReceived");
  EXPECT_EQ(r.clearTypingUserId, "ann");
  // An unknown action word with a readable message: optimistic, no typing.
  r = action(R"({"action":"forwarded","chat_id":"c1","id":"m9","text":"hi","sentAt":"2024-05-01T10:00:00Z"})");
  // This payload also uses the other spellings, `id` and `sentAt`, and a time that already ends in
  // "Z".
  EXPECT_TRUE(r.optimistic);
  EXPECT_FALSE(r.clearTypingChatId);
}

TEST_F(PipelineFixture, MessageReaderFields) {
  // Own message by internal id, with its client token; the resolver has no public id for it.
  auto m = tryChatMessageFromSocketPayload(
      json::parse(R"({"chat_id":"c1","id":"m1","user_id":"1001","text":"x","sent_at":"2024-05-01T10:00:00","uid":"local-1","meta":{"a":1}})"), "c1", ctx);
  ASSERT_TRUE(m);
  // Ownership follows from 1001 being `accountInternalId`, so the message counts as the account's
  // own before any public id is known.
  EXPECT_TRUE((*m)->isMe);
  EXPECT_EQ((*m)->clientToken, "local-1");
  // `meta` is kept as compact JSON text, not as a parsed object.
  EXPECT_EQ((*m)->meta, R"({"a":1})");
  EXPECT_EQ(resolving, QList<qint64>({1001}));
  // Another's message: the contact's name, no token.
  m = tryChatMessageFromSocketPayload(json::parse(R"({"id":"m2","userId":"ann","text":"x","sent_at":"2024-05-01T10:00:00","uid":"u"})"), "c1", ctx);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->senderName, "Ann");
  // The payload does carry a `uid`, but a client token is kept for the account's own messages,
  // where it ties an echo to the bubble already shown.
  EXPECT_FALSE((*m)->clientToken);
  EXPECT_EQ((*m)->state, ChatMessageState::created);
  // Nested message map: id and text from it, sent time from the top only.
  m = tryChatMessageFromSocketPayload(json::parse(R"({"chat_id":"c1","sent_at":"2024-05-01T10:00:00","message":{"text":"inner","id":"m3"}})"), "c1", ctx);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->id, "m3");
  EXPECT_EQ((*m)->text, "inner");
  EXPECT_FALSE(tryChatMessageFromSocketPayload(json::parse(R"({"chat_id":"c1","message":{"text":"inner","id":"m3","sent_at":"2024-05-01T10:00:00"}})"), "c1", ctx));
  // Neither text nor type; a text of the wrong type; an oversized text.
  EXPECT_FALSE(tryChatMessageFromSocketPayload(json::parse(R"({"id":"m","sent_at":"2024-05-01T10:00:00"})"), "c1", ctx));
  EXPECT_FALSE(tryChatMessageFromSocketPayload(json::parse(R"({"id":"m","text":["x"],"sent_at":"2024-05-01T10:00:00"})"), "c1", ctx));
  // One character past the limit. Time and id are valid, so the length alone causes the refusal.
  json big{{"id", "m"}, {"sent_at", "2024-05-01T10:00:00"}, {"text", std::string(kMaxTextLength + 1, 'a')}};
  EXPECT_FALSE(tryChatMessageFromSocketPayload(big, "c1", ctx));
}

TEST_F(PipelineFixture, ReactionReader) {
  auto list = tryReactionsFromSocketPayload(json::parse(R"({"reactions":[{"symbol":"👍","user_id":"ann"},{"name":"heart","userId":1001},{"symbol":"x"},5]})"), ctx,
                                            DateTime::utc(0));
  ASSERT_TRUE(list);
  // Four entries go in and two come out: `{"symbol":"x"}` has no user and `5` is no object. Such
  // entries are skipped without losing the others.
  ASSERT_EQ(list->size(), 2);
  // Name and symbol stand in for each other: the first entry has just a symbol, the second just a
  // name.
  EXPECT_EQ((*list)[0].name, "👍");
  EXPECT_EQ((*list)[1].symbol, "heart");
  // 1001 is the account's own internal id, so it becomes "alice" although the resolver's cache
  // lacks it.
  EXPECT_EQ((*list)[1].userId, "alice");
  EXPECT_FALSE(tryReactionsFromSocketPayload(json::parse(R"({"reactions":{}})"), ctx, DateTime::utc(0)));
  // An unknown numeric user: resolution started, no list.
  EXPECT_FALSE(tryReactionsFromSocketPayload(json::parse(R"({"reactions":[{"symbol":"x","user_id":77}]})"), ctx, DateTime::utc(0)));
  // Unlike a malformed entry, an unresolved user voids the whole list, since a list without that
  // reaction would look complete.
  EXPECT_TRUE(resolving.contains(77));
}

TEST_F(PipelineFixture, SystemNotifications) {
  struct Case {
    const char* payload;
    const char* text;  // eventText, or "" for no event
    bool clearsTyping;
  };
  // Commands match in any letter case, and "messageread" works like "message-read". An unreadable
  // `cleared_at` still clears the chat, with a null time. A read notice needs a message id and
  // every event here a chat id. A payload with an author and no command is the one case that ends
  // typing.
  const Case cases[] = {
      {R"({"command":"CHAT-CLEARED","chat_id":"c1","cleared_at":"2024-05-01T10:00:00"})", "ChatCleared(chatId=c1, clearedAt=2024-05-01T10:00:00.000Z)", false},
      {R"({"command":"chat-cleared","chat_id":"c1","cleared_at":"soon"})", "ChatCleared(chatId=c1, clearedAt=null)", false},
      {R"({"command":"message-pinned","chat_id":"c1"})", "(chatId=c1)", false},
      {R"({"command":"chat-deleted","chat_id":"c1"})", "(chatId=c1)", false},
      {R"({"command":"message-read","chat_id":"c1"})", "", false},
      {R"({"Command":"messageread","chatId":"c1","messageId":"m"})", "MessageStateChanged(chatId=c1, messageId=m, state=Read, actionUserId=null)", false},
      {R"({"chat_id":"c1","authorId":"ann"})", "(chatId=c1)", true},
      {R"({"command":"renamed","chat_id":"c1"})", "(chatId=c1)", false},
      {R"({"command":"chat-updated"})", "", false},
  };
  for (const auto& c : cases) {
    const auto r = system(c.payload);
    if (!*c.text) {
      EXPECT_TRUE(r.isNoop()) << c.payload;
      continue;
    }
    ASSERT_EQ(r.events.size(), 1) << c.payload;
    EXPECT_EQ(eventText(r.events[0]), c.text) << c.payload;
    EXPECT_EQ(r.clearTypingChatId.has_value(), c.clearsTyping) << c.payload;
  }
  // The table checks just whether typing is cleared; this checks for whom.
  EXPECT_EQ(system(R"({"chat_id":"c1","authorId":"ann"})").clearTypingUserId, "ann");
}

TEST_F(PipelineFixture, KeysAreFoundAlikeInSmallAndLargePayloads) {
  // Sizes on both sides of the readers' kept member count.
  for (const int pad : {0, 16, 17, 60}) {
    // nlohmann's default object sorts its keys, so "ChatId" comes before "chat_id" when the
    // payload is walked. Getting "c1" and not "later" shows that the reader's list decides, and
    // that the value is trimmed.
    json p = json::parse(R"({"ChatId":"later","chat_id":" c1 ","chatXid":"x","id":null,"_id":"m1","text":"hi",
                             "sent_at":"2024-05-01T10:00:00","user_id":"ann"})");
    for (int i = 0; i < pad; ++i) p["k" + std::to_string(i)] = i;
    SCOPED_TRACE(p.size());
    // The list's order wins over the payload's; a null is passed over; a key
    // alike in length and ends is not taken for another.
    EXPECT_EQ(pickChatIdFromPayload(p), "c1");
    EXPECT_EQ(pickMessageIdFromPayload(p), "m1");
    EXPECT_EQ(pickString(p, {"chat_ad"}), "");
    // With no padding there is no "k3", and the search goes on to "text". From 16 up "k3" exists,
    // and its number 3 is read as the string "3".
    EXPECT_EQ(pickString(p, {"k3", "text"}), pad > 3 ? "3" : "hi");
    const auto m = tryChatMessageFromSocketPayload(p, "c1", ctx);
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)->id, "m1");
    EXPECT_EQ((*m)->senderName, "Ann");
    EXPECT_EQ(pipeline->applyTrivial(p, SocketChatMessagePipeline::Trivial::deleted).events,
              QList<ChatServerEvent>({MessageDeleted{"c1", "m1"}}));
  }
}

TEST_F(PipelineFixture, OversizedPayloadsAreRefusedWhole) {
  json many = json::object();
  // The padding alone exceeds the key limit. The three members added next would make a valid read
  // event, so the no-op is due to the size.
  for (int i = 0; i < kMaxPayloadKeys + 1; ++i) many["k" + std::to_string(i)] = 1;
  many["chat_id"] = "c1";
  many["action"] = "read";
  many["message_id"] = "m";
  EXPECT_TRUE(pipeline->applyChatMessageAction(many).isNoop());
  // Few keys but too many bytes, which tests the second limit apart from the first.
  json huge{{"chat_id", "c1"}, {"action", "read"}, {"message_id", "m"}, {"pad", std::string(kMaxPayloadBytes + 1, 'x')}};
  EXPECT_TRUE(pipeline->applyChatMessageAction(huge).isNoop());
  EXPECT_TRUE(pipeline->applyTrivial(huge, SocketChatMessagePipeline::Trivial::deleted).isNoop());
  EXPECT_TRUE(logs.last().startsWith("refused payload"));
  // Ids longer than the cap are absent.
  json longId{{"chat_id", std::string(kMaxIdLength + 1, 'c')}, {"message_id", "m"}};
  // The message id is fine, but an overlong chat id counts as missing, and without a chat there is
  // no event.
  EXPECT_TRUE(pipeline->applyTrivial(longId, SocketChatMessagePipeline::Trivial::updated).isNoop());
  // The log lines name keys, never texts.
  action(R"({"action":"created","chat_id":"c1","_id":"m9","text":"very private words","sent_at":"nope"})");
  // `logs` still holds the refusal lines from above, so they are checked for the text as well.
  for (const QString& l : logs) EXPECT_FALSE(l.contains("private")) << l.toStdString();
}

}  // namespace
