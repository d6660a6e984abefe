/*
 * Checks the JSON form of chat messages, their timeline order and copies, the list that holds
 * them, and the fast JSON string writer. The JSON tests start from a minimal message and patch or
 * remove keys to see what is defaulted, tolerated or refused. The list tests compare MessageList
 * with simple searches and with snapshots taken earlier, because copies share chunks and the
 * newest message, the last one and the id search are kept up to date as the list changes. Their
 * pseudo-random steps start from a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include "deep_json.h"
#include "json_keys.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_list.h"

using namespace app;

namespace {

using test::keysOf;

// Holds just the keys a message cannot be read without; FailsOnMissingRequiredOrWrongType removes
// them one at a time. The time has no zone suffix and is therefore read as local.
Json minimalMessage() {
  return Json{{"id", "m1"}, {"chatId", "c1"}, {"sentAt", "2026-01-15T10:00:00.000"}};
}

// The text must be a valid time, since the parse result is dereferenced unchecked. An id beginning
// with "local-" makes the message a local one for the timeline order.
ChatMessage message(const QString& id, const QString& sentAt) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c1";
  f.sentAt = *DateTime::tryParse(sentAt);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}

}  // namespace

TEST(ChatMessageJson, WritesKeysInOrderAndOptionalKeysOnlyWhenSet) {
  ChatMessage plain = ChatMessage::fromJson(minimalMessage());
  EXPECT_EQ(keysOf(plain.toJson()),
            (std::vector<std::string>{"id", "chatId", "userId", "type", "meta", "statusCode", "statusDescription",
                                      "senderName", "text", "sentAt", "updatedAt", "isMe", "state", "status"}));
  // "userId" is written as null when absent, unlike the optional keys, which are left out
  // entirely.
  EXPECT_TRUE(plain.toJson()["userId"].is_null());

  MessageReaction r = *MessageReaction::fromParts({}, {}, "👍", "", "u1", DateTime::local(0), DateTime::local(0));
  // Sets each optional part so that its key must appear, and a client token that must not be
  // written even though it is set.
  ChatMessage rich = plain.copyWith({.localSendStatus = LocalSendStatus::failed,
                                     .localSendError = QString("timeout"),
                                     .forwardedMessage = plain,
                                     .clientToken = QString("local-1-ab"),
                                     .reactions = QList<MessageReaction>{r},
                                     .starred = true});
  const Json j = rich.toJson();
  const auto keys = keysOf(j);
  // Only the tail is compared: the optional keys follow the fixed ones, in this order.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"localSendStatus", "localSendError", "forwardedMessage", "reactions", "starred"}));
  EXPECT_FALSE(j.contains("clientToken"));
  EXPECT_EQ(j["localSendStatus"], "failed");
  EXPECT_EQ(keysOf(j["reactions"][0]),
            (std::vector<std::string>{"symbol", "name", "userId", "createdAt", "updatedAt"}));
}

TEST(ChatMessageJson, ReadsDefaultsAndToleranceRules) {
  struct Case {
    const char* name;
    Json patch;
    std::function<void(const ChatMessage&)> check;
  };
  // Each patch is laid over the minimal message. A stored "sending" comes back as failed, while an
  // absent status is none. State texts must match exactly, so "read" in lower case gives undefined
  // rather than an error.
  const std::vector<Case> cases = {
      {"sending reads back failed", {{"localSendStatus", "sending"}},
       [](const ChatMessage& m) { EXPECT_EQ(m->localSendStatus, LocalSendStatus::failed); }},
      {"no send status is none", Json::object(),
       [](const ChatMessage& m) { EXPECT_EQ(m->localSendStatus, LocalSendStatus::none); }},
      {"updatedAt defaults to sentAt; text empty", Json::object(),
       [](const ChatMessage& m) {
         EXPECT_EQ(m->updatedAt, m->sentAt);
         EXPECT_TRUE(m->text.isEmpty());
         EXPECT_FALSE(m->userId.has_value());
       }},
      {"lower-case state is undefined", {{"state", "read"}},
       [](const ChatMessage& m) { EXPECT_EQ(m->state, ChatMessageState::undefined); }},
      {"empty state is undefined", {{"state", ""}},
       [](const ChatMessage& m) { EXPECT_EQ(m->state, ChatMessageState::undefined); }},
      {"exact state text", {{"state", "Delivered"}, {"status", "Deleted"}},
       [](const ChatMessage& m) {
         EXPECT_EQ(m->state, ChatMessageState::delivered);
         EXPECT_EQ(m->status, ChatMessageStatus::deleted);
       }},
      {"reaction name stands in for an empty symbol",
       {{"reactions", Json::array({Json{{"symbol", ""}, {"name", "heart"}, {"userId", "u1"}}})}},
       [](const ChatMessage& m) {
         ASSERT_EQ(m->reactions.size(), 1);
         EXPECT_EQ(m->reactions[0].symbol, "heart");
         EXPECT_EQ(m->reactions[0].name, "heart");
         // A missing creation time becomes the epoch, and a missing update time takes the creation
         // time.
         EXPECT_EQ(m->reactions[0].createdAt.microsecondsSinceEpoch(), 0);
         EXPECT_EQ(m->reactions[0].updatedAt, m->reactions[0].createdAt);
       }},
      {"reactions without symbol or user are dropped, non-objects skipped",
       {{"reactions", Json::array({Json{{"symbol", ""}, {"name", ""}, {"userId", "u1"}},
                                   Json{{"symbol", "x"}, {"userId", ""}}, 5,
                                   Json{{"symbol", "y"}, {"userId", "u2"}, {"createdAt", "2026-01-01T00:00:00Z"}}})}},
       [](const ChatMessage& m) {
         // Of four entries one is left: the first has neither symbol nor name, the second has an
         // empty user, and the third is a number. None of them fails the message.
         ASSERT_EQ(m->reactions.size(), 1);
         EXPECT_EQ(m->reactions[0].symbol, "y");
         EXPECT_TRUE(m->reactions[0].createdAt.isUtc());
       }},
      {"forwarded message read recursively", {{"forwardedMessage", minimalMessage()}},
       [](const ChatMessage& m) {
         ASSERT_NE(m.forwarded(), nullptr);
         EXPECT_EQ((*m.forwarded())->id, "m1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = minimalMessage();
    // Overwrites only the patched keys. The message is built anew for each row, so patches do not
    // add up.
    j.update(c.patch);
    c.check(ChatMessage::fromJson(j));
  }
}

TEST(ChatMessageJson, FailsOnMissingRequiredOrWrongType) {
  for (const char* key : {"id", "chatId", "sentAt"}) {
    Json j = minimalMessage();
    j.erase(key);
    EXPECT_THROW(ChatMessage::fromJson(j), JsonReadError) << key;
  }
  Json badDate = minimalMessage();
  badDate["sentAt"] = "yesterday";
  EXPECT_THROW(ChatMessage::fromJson(badDate), JsonReadError);
  Json wrongType = minimalMessage();
  // A number is not converted to text here; it makes the message unreadable.
  wrongType["text"] = 5;
  EXPECT_THROW(ChatMessage::fromJson(wrongType), JsonReadError);
  Json badForward = minimalMessage();
  // The inner message lacks "chatId" and "sentAt", and its failure carries through to the outer
  // one.
  badForward["forwardedMessage"] = Json{{"id", "x"}};
  EXPECT_THROW(ChatMessage::fromJson(badForward), JsonReadError);
}

// Forwarded messages are read recursively, up to kMaxJsonDepth of them.
TEST(ChatMessageJson, ForwardChainsDeeperThanTheLimitAreUnreadable) {
  const ChatMessage longest = ChatMessage::fromJson(Json::parse(test::forwardChain(kMaxJsonDepth)));
  int chain = 0;
  // Follows the forwarded messages by pointer and counts the steps; longest has to stay alive
  // meanwhile, as it owns the chain.
  for (const ChatMessage* m = &longest; m->forwarded(); m = m->forwarded()) ++chain;
  EXPECT_EQ(chain, kMaxJsonDepth);
  for (int depth : {kMaxJsonDepth + 1, 100'000}) {
    EXPECT_THROW(ChatMessage::fromJson(Json::parse(test::forwardChain(depth))), JsonReadError) << depth;
  }
}

TEST(ChatMessageJson, RoundTripKeepsLocalAndUtcTimes) {
  Json j = minimalMessage();
  // On this date 02:30 falls into the hour that Central European clocks skip, so the local time
  // may not exist where the test runs. The final check therefore compares the time read first with
  // the time read back, not the two texts.
  j["sentAt"] = "2026-03-29T02:30:00.123456";
  j["updatedAt"] = "2026-03-29T02:30:00.123Z";
  const ChatMessage m = ChatMessage::fromJson(j);
  EXPECT_FALSE(m->sentAt.isUtc());
  EXPECT_TRUE(m->updatedAt.isUtc());
  const Json back = m.toJson();
  EXPECT_EQ(back["updatedAt"], "2026-03-29T02:30:00.123Z");
  EXPECT_EQ(ChatMessage::fromJson(back)->sentAt, m->sentAt);
}

TEST(ChatMessageTimeline, LocalSortsAfterServerWhateverTheTimes) {
  // Sent five minutes before the server message, yet it must sort after it: being local outweighs
  // the time.
  const ChatMessage local = message("local-1-a", "2026-01-15T10:00:00");
  const ChatMessage server = message("42", "2026-01-15T10:05:00");
  const ChatMessage earlier = message("41", "2026-01-15T09:00:00");
  EXPECT_GT(ChatMessage::compareTimeline(local, server), 0);
  EXPECT_LT(ChatMessage::compareTimeline(server, local), 0);
  EXPECT_LT(ChatMessage::compareTimeline(earlier, server), 0);
  // Two server messages of the same time compare as equal; the id does not break the tie.
  EXPECT_EQ(ChatMessage::compareTimeline(server, message("43", "2026-01-15T10:05:00")), 0);
}

TEST(ChatMessageCopyWith, KeepsOmittedFieldsAndIsANewIdentity) {
  const ChatMessage failed = message("local-1-a", "2026-01-15T10:00:00")
                                 .copyWith({.localSendStatus = LocalSendStatus::failed,
                                            .localSendError = QString("offline")});
  const ChatMessage none = failed.copyWith({.localSendStatus = LocalSendStatus::none});
  // Setting the status back to none does not clear the error text, because a field that is not
  // named in copyWith keeps its value.
  EXPECT_EQ(none->localSendError, QString("offline"));
  // The result of copyWith is not equal to its source, while a plain copy is.
  EXPECT_FALSE(none == failed);
  const ChatMessage same = failed;
  EXPECT_TRUE(same == failed);
}

// Changes in place touch only the list they are made on: every copy taken
// before (sharing its chunks) keeps its messages, and the result is the one
// the copying changes give.
TEST(MessageListInPlace, ChangesLeaveEveryEarlierCopyAsItWas) {
  const auto make = [](int i) {
    ChatMessageFields f;
    f.id = QStringLiteral("m%1").arg(i);
    f.chatId = QStringLiteral("c");
    return ChatMessage(f);
  };
  const auto ids = [](const MessageList& list) {
    QStringList out;
    list.forEach([&](const ChatMessage& m) { out << m->id; });
    return out;
  };
  QList<ChatMessage> start;
  for (int i = 0; i < 130; ++i) start.append(make(i));  // two whole chunks and two messages
  const MessageList original(start);
  MessageList built = original;
  MessageList copied = original;
  // Pairs each list with the ids it had at that moment. The ids are read again at the end, after
  // later changes to lists that share its chunks.
  QList<std::pair<MessageList, QStringList>> snapshots;
  for (int i = 130; i < 260; ++i) {
    built.append(make(i));
    copied = copied.appended(make(i));
    // At i = 200 this snapshot is taken right before the replacement below, so the replacement
    // hits a chunk that the snapshot still shares.
    if (i % 50 == 0) snapshots.append({built, ids(built)});
    if (i % 40 == 0) {
      // Taken after the append, so the index fits the current size: at i = 160 the list holds 161
      // messages and 1120 % 161 gives 154.
      const qsizetype at = (i * 7) % built.size();
      built.replaceAt(at, make(1000 + i));
      copied = copied.replacedAt(at, make(1000 + i));
      snapshots.append({built, ids(built)});
    }
  }
  // built changes in place and copied is replaced by a new list each time; the same steps must
  // leave the same ids.
  EXPECT_EQ(ids(built), ids(copied));
  EXPECT_EQ(built.size(), 260);
  EXPECT_EQ(ids(original), ids(MessageList(start)));
  for (const auto& [list, was] : snapshots) EXPECT_EQ(ids(list), was);
}

// The newest message, the timeline's last and the id search, kept as the
// list changes, agree with a search of the whole list after every change:
// ties of sentAt, local messages, ids that differ only early on, and
// replacements of the very message that was newest or last.
TEST(MessageListInPlace, NewestLastAndIdSearchFollowEveryChange) {
  const auto make = [](int n, int minute) {
    ChatMessageFields f;
    // Every fifth number gives a local message. All ids end in "-x", so a comparison that looks at
    // the last character first cannot tell them apart by it.
    f.id = (n % 5 == 0 ? QStringLiteral("local-%1-x") : QStringLiteral("%1-x")).arg(n);
    f.chatId = QStringLiteral("c");
    f.sentAt = DateTime::utc(1'768'478'400'000'000LL + qint64(minute) * 60'000'000LL);
    return ChatMessage(f);
  };
  const auto firstNewest = [](const MessageList& list) -> qsizetype {
    qsizetype best = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
      // Replaces the best only by a strictly later message, so among equal times the first one
      // counts as newest.
      if (best < 0 || list.at(best)->sentAt.isBefore(list.at(i)->sentAt)) best = i;
    }
    return best;
  };
  const auto lastOfTimeline = [](const MessageList& list) -> qsizetype {
    qsizetype best = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
      // The <= 0 moves on to a later message that compares equal, so among ties the last one
      // counts, the opposite of the search above.
      if (best < 0 || ChatMessage::compareTimeline(list.at(best), list.at(i)) <= 0) best = i;
    }
    return best;
  };
  const auto check = [&](const MessageList& list) {
    const qsizetype newest = firstNewest(list), last = lastOfTimeline(list);
    // On an empty list both searches give -1 and newest() must be null; nothing may be
    // dereferenced then.
    ASSERT_EQ(list.newest() != nullptr, newest >= 0);
    if (newest >= 0) {
      EXPECT_EQ(*list.newest(), list.at(newest));
      EXPECT_EQ(*list.lastInTimeline(), list.at(last));
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
      qsizetype first = i;
      // Ids can repeat, because numbers are drawn from 0 to 399 with no check for earlier use. The
      // id search must give the first index that has the id.
      for (qsizetype j = 0; j < i; ++j) {
        if (list.at(j)->id == list.at(i)->id) {
          first = j;
          break;
        }
      }
      EXPECT_EQ(list.indexOfId(list.at(i)->id), first);
    }
  };
  MessageList list;
  check(list);
  EXPECT_EQ(list.indexOfId(QStringLiteral("1-x")), std::nullopt);
  unsigned seed = 7;
  const auto next = [&seed](unsigned n) {
    // The unsigned arithmetic wraps by definition, so the sequence is the same on each run. The
    // upper bits are used because the low bits of such a generator repeat quickly. n must not be
    // 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 300; ++step) {
    const int minute = int(next(40));  // many ties
    // The empty test comes first: a replacement needs an existing message, and next(0) would
    // divide by zero. Otherwise about two steps in three append.
    if (list.isEmpty() || next(3) != 0) {
      list.append(make(int(next(400)), minute));
    } else {
      // Now and then the newest or the last itself is replaced.
      const qsizetype at = next(4) == 0 ? firstNewest(list) : next(2) == 0 ? lastOfTimeline(list) : qsizetype(next(unsigned(list.size())));
      // Picks at random between the copying and the in-place replacement, so both have to keep the
      // newest, the last and the id search right.
      list = next(2) == 0 ? list.replacedAt(at, make(int(next(400)), minute)) : (list.replaceAt(at, make(int(next(400)), minute)), list);
    }
    check(list);
    // A list built afresh from the same messages must pass as well, which covers working these
    // values out at once rather than change by change.
    check(MessageList(list.toList()));
  }
  // Far above the numbers drawn, so this id cannot be in the list; a null id must find nothing
  // either.
  EXPECT_EQ(list.indexOfId(QStringLiteral("99999-x")), std::nullopt);
  EXPECT_EQ(list.indexOfId(QString()), std::nullopt);
}

TEST(ChatMessageReactions, MyReactionIsTheFirstOfThatUser) {
  auto r = [](const char* symbol, const char* user) {
    return *MessageReaction::fromParts({}, {}, symbol, "", user, DateTime::local(0), DateTime::local(0));
  };
  const ChatMessage m = message("1", "2026-01-15T10:00:00").copyWith({.reactions = QList{r("a", "u1"), r("b", "u2"), r("c", "u2")}});
  // u2 has reacted with "b" and then "c"; the first in the list is returned.
  EXPECT_EQ(m.myReaction("u2")->symbol, "b");
  EXPECT_FALSE(m.myReaction("").has_value());
  EXPECT_FALSE(m.myReaction("u3").has_value());
  // Two separately built but equal reactions must have the same hash, otherwise a hash container
  // would not find one by the other.
  EXPECT_EQ(qHash(r("a", "u1")), qHash(r("a", "u1")));
  EXPECT_EQ(r("a", "u1"), r("a", "u1"));
}

// The fast text form writes the same strings as the JSON library, with the
// character that needs escaping at every place of a run of plain ones.
TEST(JsonTextForm, StringsAreEscapedLikeTheJsonLibrary) {
  // Covers characters with an escape of their own, control characters, text of more than one UTF-8
  // byte, a surrogate pair, and each kind of surrogate on its own.
  const QString specials[] = {"\"", "\\", "\n", QString(QChar(0x01)), QString(QChar(0x7F)), "ж", "😀",
                              QString(QChar(0xD800)), QString(QChar(0xDC00))};
  for (const QString& special : specials) {
    for (int length = 1; length <= 18; ++length) {
      for (int at = 0; at < length; ++at) {
        // With length 5 and at 2 the quote gives aa"bb. Length 1 leaves the special character
        // alone, and the emoji adds one more unit because it takes two.
        const QString text = QString(at, 'a') + special + QString(length - at - 1, 'b');
        std::string fast;
        JsonTextWriter writer(fast);
        writer.value(text);
        // The arguments ask for one line with non-ASCII characters left as they are. The replace
        // handler substitutes bytes that are not valid UTF-8, where the default would throw.
        EXPECT_EQ(fast, Json(toUtf8(text)).dump(-1, ' ', false, Json::error_handler_t::replace))
            << text.toStdString();
      }
    }
  }
}
