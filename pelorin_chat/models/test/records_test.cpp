/*
 * Checks how the model records are read from JSON, written back and given defaults, and how the
 * chat list is filtered and sorted. Most tests build a record from a small JSON value, compare the
 * fields that have fallbacks, and often send it through toJson and fromJson again. Wrongly typed
 * or missing required fields are expected to throw, while unknown enum names fall back to a
 * default. Tests whose defaults depend on the current time run in a fixture that replaces the
 * model clock, which is shared by the whole process and must be reset afterwards.
 */
#include <gtest/gtest.h>

#include "app_core_kit/clock.h"
#include "models/chat_draft.h"
#include "models/chat_list_filter.h"
#include "models/history_item.h"
#include "models/name_and_value_meta_lookup.h"
#include "testing/fake_clock.h"

using namespace app;

namespace {

// Puts a fake clock behind the models' idea of now, so a default time can be compared exactly.
class ModelClockTest : public ::testing::Test {
 protected:
  void SetUp() override { setModelClock(&clock); }
  // The model clock holds a pointer to this fixture's member; without the reset it would dangle
  // once the fixture is destroyed.
  void TearDown() override { setModelClock(nullptr); }
  testing_support::FakeClock clock;
};

// Builds a chat with just the fields the filter tests look at. The title repeats the id.
Chat chat(const char* id, ChatType type, const char* at, QList<QString> participants = {}, int unread = 0) {
  ChatFields f;
  f.id = id;
  f.title = id;
  f.type = type;
  // The parse result is dereferenced unchecked, so the time text must be valid.
  f.lastMessageAt = *DateTime::tryParse(QString::fromLatin1(at));
  f.participantIds = participants;
  f.unreadCount = unread;
  return Chat(f);
}

// Reduces a result to its ids in order, so one comparison covers both which chats were kept and
// how they were sorted.
QStringList ids(const QList<Chat>& chats) {
  QStringList result;
  for (const Chat& c : chats) result << c->id;
  return result;
}

// The lookup functions accept this local type, so they depend on its name and value members and
// not on one particular meta class.
struct Item {
  QString name;
  std::optional<QString> value;
};

}  // namespace

TEST(ChatDraft, EmptinessAndJsonForm) {
  ChatDraft blanks;
  blanks.text = "  ";
  // A mention and a mime type alone do not make a draft worth keeping; blank text does not count
  // either.
  blanks.mentions = {ChatDraftMention{0, 1, "u", "U"}};
  blanks.attachFileMimeType = "image/png";
  EXPECT_TRUE(blanks.isEmpty());
  ChatDraft reply;
  reply.replyMessageId = "m1";
  EXPECT_TRUE(reply.isNotEmpty());
  // Empty text is left out of the JSON, and the round trip below shows that a missing key reads
  // back as the same empty draft text.
  EXPECT_FALSE(reply.toJson().contains("text"));
  EXPECT_EQ(ChatDraft::fromJson(reply.toJson()), reply);
  // Equal drafts must hash alike, or a QHash or QSet would not find them.
  EXPECT_EQ(qHash(ChatDraft::fromJson(reply.toJson())), qHash(reply));
  // A fractional offset is cut, not rounded: 3.9 gives 3.
  EXPECT_EQ(ChatDraftMention::fromJson(Json{{"offset", 3.9}}).offset, 3);
  EXPECT_THROW(ChatDraft::fromJson(Json{{"text", 5}}), JsonReadError);
}

TEST(ChatDraft, ForwardPartFallbacks) {
  // An empty id list counts as missing, so the single sourceMessageId is used in its place.
  const Json legacy = Json::parse(R"({"text":"hi","forward":{"sourceMessageIds":[],"sourceMessageId":"m9"}})");
  EXPECT_EQ(ChatDraft::fromJson(legacy).forward->sourceMessageIds, QList<QString>{"m9"});
  // With no source id under either key the forward part is dropped and the rest of the draft
  // survives. Reading the same part directly throws, as checked below, so the draft reader has to
  // absorb that error.
  const ChatDraft noIds = ChatDraft::fromJson(Json::parse(R"({"text":"hi","forward":{"sourceMessageIds":[]}})"));
  EXPECT_FALSE(noIds.forward);
  EXPECT_EQ(noIds.text, "hi");
  EXPECT_THROW(ChatDraftForward::fromJson(Json::object()), DraftFormatError);
  // A recipient list holding nothing but empty ids reads as no list, and is then not written
  // either.
  const ChatDraftForward blanks =
      ChatDraftForward::fromJson(Json::parse(R"({"sourceMessageIds":["a"],"recipientChatIds":["",""]})"));
  EXPECT_FALSE(blanks.recipientChatIds);
  EXPECT_FALSE(blanks.toJson().contains("recipientChatIds"));
  // The dumped text fixes the key order too: sourceMessageIds precedes sourceChatId, which is not
  // alphabetical. An empty sourceChatId is still written.
  EXPECT_EQ(blanks.toJson().dump(), R"({"sourceMessageIds":["a"],"sourceChatId":""})");
}

TEST_F(ModelClockTest, ContactDefaults) {
  const PelorinContact c = PelorinContact::fromJson(Json{{"id", "u1"}});
  EXPECT_EQ(c.created.microsecondsSinceEpoch(), clock.nowMicros());
  // A missing update time equals the creation time.
  EXPECT_EQ(c.updated, c.created);
  EXPECT_TRUE(c.hvAddress.isEmpty());
  // The id is the required field here; a name alone is not enough.
  EXPECT_THROW(PelorinContact::fromJson(Json{{"name", "x"}}), JsonReadError);

  struct Case {
    Json json;
    InviteChannel channel;
    const char* address;
  };
  // Channel names are matched exactly, so "EMAIL" falls back to sms while "email" is recognised. A
  // null phoneOrAddress counts as missing and lets the older phone key through, giving "+2".
  const Case cases[] = {
      {{{"id", "1"}, {"channel", "EMAIL"}}, InviteChannel::sms, ""},
      {{{"id", "1"}, {"channel", "email"}, {"phone", "+1"}}, InviteChannel::email, "+1"},
      {{{"id", "1"}, {"channel", "application"}, {"phoneOrAddress", "a@b"}, {"phone", "+1"}},
       InviteChannel::application, "a@b"},
      // The legacy key is read only without the current one; a wrongly typed one is ignored.
      {{{"id", "1"}, {"phoneOrAddress", "a@b"}, {"phone", 5}}, InviteChannel::sms, "a@b"},
      {{{"id", "1"}, {"phoneOrAddress", nullptr}, {"phone", "+2"}}, InviteChannel::sms, "+2"},
      {{{"id", "1"}, {"phone", 5}}, InviteChannel::sms, ""},
  };
  for (const Case& k : cases) {
    const PhoneContact p = PhoneContact::fromJson(k.json);
    EXPECT_EQ(p.channel, k.channel) << k.json.dump();
    EXPECT_EQ(p.phoneOrAddress, k.address);
    // The channel is also written and read again, to show that toJson produces a name that
    // fromJson knows.
    EXPECT_EQ(PhoneContact::fromJson(p.toJson()).channel, k.channel);
  }
}

TEST_F(ModelClockTest, HistoryItemJson) {
  HistoryItem item;
  item.id = "call-1";
  // The time carries milliseconds, so the round trip below would reveal a writer that drops them.
  item.date = *DateTime::tryParse(u"2026-01-15T10:11:12.345");
  item.inviteChannel = InviteChannel::email;
  const Json j = item.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The count and the last key pin the written layout; adding a field to the record means updating
  // both.
  EXPECT_EQ(keys.size(), 17u);
  EXPECT_EQ(keys.back(), "subtitleKind");
  // An unset optional field is written as null and not left out, which keeps the number of keys
  // constant.
  EXPECT_TRUE(j["contactId"].is_null());
  const HistoryItem back = HistoryItem::fromJson(j);
  EXPECT_EQ(back.date, item.date);
  EXPECT_EQ(back.inviteChannel, InviteChannel::email);

  // Unknown names must not make a stored entry unreadable. An unknown invite channel becomes sms,
  // whereas a missing one stays unset, as the check on the empty object shows.
  const HistoryItem odd = HistoryItem::fromJson(Json{{"inviteChannel", "pigeon"}, {"subtitleKind", "weird"}});
  EXPECT_EQ(odd.inviteChannel, InviteChannel::sms);
  EXPECT_EQ(odd.subtitleKind, HistorySubtitleKind::raw);
  EXPECT_EQ(odd.kind, HistoryItemKind::call);
  EXPECT_EQ(odd.date.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_FALSE(HistoryItem::fromJson(Json::object()).inviteChannel);
  // Compared as a moment, because the text is in UTC and the stored value may be expressed in
  // another zone.
  EXPECT_TRUE(HistoryItem::fromJson(Json{{"date", "2026-01-15T10:00:00Z"}}).date.isAtSameMomentAs(
      *DateTime::tryParse(u"2026-01-15T10:00:00Z")));
  // A missing date takes the clock's time, but a date that cannot be parsed is an error.
  EXPECT_THROW(HistoryItem::fromJson(Json{{"date", "soon"}}), JsonReadError);
}

TEST(ChatListFilter, Modes) {
  // The input is deliberately out of time order, so each expected list also proves the sorting:
  // newest first gives bot, fav, svc, old-self.
  const QList<Chat> chats = {chat("old-self", ChatType::personal, "2026-01-01T00:00:00"),
                             chat("fav", ChatType::p2P, "2026-01-03T00:00:00", {"me", "u1"}),
                             chat("bot", ChatType::aiBot, "2026-01-04T00:00:00", {}, 2),
                             chat("svc", ChatType::service, "2026-01-02T00:00:00")};
  PelorinContact favourite;
  favourite.id = "u1";
  favourite.isFavorite = true;
  EXPECT_EQ(ids(filterChatsForListMode(chats, ChatListFilterMode::all, {})), QStringList({"bot", "fav", "svc", "old-self"}));
  EXPECT_EQ(ids(filterChatsForListMode(chats, ChatListFilterMode::unread, {})), QStringList({"bot"}));
  EXPECT_EQ(ids(filterChatsForListMode(chats, ChatListFilterMode::service, {})), QStringList({"svc"}));
  // The personal chat belongs to the favorites without any matching contact and goes first
  // although it is the oldest. "fav" qualifies through its participant u1.
  EXPECT_EQ(ids(filterChatsForListMode(chats, ChatListFilterMode::favorites, {favourite})),
            QStringList({"old-self", "fav"}));
  // Without the personal chat and without favourite contacts nothing is left.
  EXPECT_TRUE(filterChatsForListMode(chats.mid(1), ChatListFilterMode::favorites, {}).isEmpty());

  // Chats of the same time keep the order they came in (the list's rows
  // would otherwise change places on every refresh).
  QList<Chat> ties;
  QStringList tieIds;
  // Forty rows matter: common std::sort implementations use insertion sort on short ranges, where
  // ties would keep their order by luck and hide an unstable sort.
  for (int i = 0; i < 40; ++i) {
    tieIds.append(QStringLiteral("t%1").arg(i));
    ties.append(chat(tieIds.last().toUtf8().constData(), ChatType::p2P, i % 2 ? "2026-01-05T00:00:00" : "2026-01-06T00:00:00"));
  }
  // Even numbers carry the later day and come first: t0, t2 up to t38, then t1, t3 up to t39.
  QStringList expected;
  for (int i = 0; i < 40; i += 2) expected.append(tieIds.at(i));
  for (int i = 1; i < 40; i += 2) expected.append(tieIds.at(i));
  EXPECT_EQ(ids(filterChatsForListMode(ties, ChatListFilterMode::all, {})), expected);
}

TEST(NameAndValueMetaLookup, Readers) {
  namespace lookup = name_and_value_meta_lookup;
  using Items = QList<Item>;
  // With no meta list at all the name counts as assigned; it takes an explicit "false" to deny it.
  EXPECT_TRUE(lookup::nameAssigned(std::optional<Items>()));
  // An empty value means the password state is not known, which is kept apart from notSet.
  EXPECT_EQ(lookup::passwordState(std::optional<Items>(Items{{"pwd_assigned", QString("")}})),
            AccountPasswordState::unavailable);
  EXPECT_EQ(lookup::passwordState(std::optional<Items>(Items{{"pwd_assigned", QString("TRUE")}})),
            AccountPasswordState::assigned);
  // Any text that is present but not "true" in some letter case is expected to read as not set;
  // "no" stands in for such texts.
  EXPECT_EQ(lookup::passwordState(std::optional<Items>(Items{{"pwd_assigned", QString("no")}})),
            AccountPasswordState::notSet);
  EXPECT_FALSE(lookup::nameAssigned(std::optional<Items>(Items{{"name_assigned", QString("false")}})));
  // The first entry with the name decides. Its value is missing, so the result is empty and the
  // later "x" is not used.
  EXPECT_EQ(lookup::hvAddress(std::optional<Items>(Items{{"hv.address", std::nullopt}, {"hv.address", QString("x")}})), "");
}

TEST(CallLog, JsonDefaultsAndRequiredFields) {
  // Holds exactly the three required fields; each case adds optional ones to a copy.
  const Json base{{"id", "c1"}, {"contactName", "Bob"}, {"at", "2026-01-15T12:00:00.000"}};
  struct Case {
    Json extra;
    bool isVideo;
    CallDirection direction;
  };
  // A missing or null isVideo reads as true, so audio calls must say false explicitly.
  const Case cases[] = {
      {Json::object(), true, CallDirection::incoming},
      {{{"isVideo", nullptr}, {"direction", "declined"}}, true, CallDirection::incoming},
      {{{"isVideo", false}, {"direction", "missed"}}, false, CallDirection::missed},
      {{{"direction", "outgoing"}}, true, CallDirection::outgoing},
      // A direction that is no name reads as incoming, like an unknown one.
      {{{"direction", 2}}, true, CallDirection::incoming},
  };
  for (const Case& k : cases) {
    Json json = base;
    // The extra keys are laid over the base object and replace equal keys.
    json.update(k.extra);
    const CallLog log = CallLog::fromJson(json);
    EXPECT_EQ(log.isVideo, k.isVideo) << json.dump();
    EXPECT_EQ(log.direction, k.direction) << json.dump();
    const CallLog again = CallLog::fromJson(log.toJson());
    EXPECT_EQ(again.direction, log.direction);
    EXPECT_EQ(again.at, log.at);
  }
  for (const char* key : {"id", "contactName", "at"}) {
    // Each broken copy starts from the valid base, so the error can come from this one key alone.
    Json missing = base;
    missing.erase(key);
    EXPECT_THROW(CallLog::fromJson(missing), JsonReadError) << key;
    Json mistyped = base;
    mistyped[key] = 7;
    EXPECT_THROW(CallLog::fromJson(mistyped), JsonReadError) << key;
  }
  Json badDate = base;
  badDate["at"] = "yesterday";
  EXPECT_THROW(CallLog::fromJson(badDate), JsonReadError);
}
