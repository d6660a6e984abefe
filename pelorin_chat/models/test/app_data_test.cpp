/*
 * Pins down how AppData and its drafts turn into JSON and back, and which stored values are
 * repaired, ignored or refused. Most tests pass a small literal document through read() and look
 * at the resulting fields; the others build an AppData in code and inspect what toJson writes. Two
 * outcomes recur: a tolerant field falls back to a default or a legacy key, while a strict one
 * makes the whole document fail with JsonReadError. The offer test works on fields set directly
 * and passes the current time in, so it needs no real clock.
 */
#include <gtest/gtest.h>

#include "deep_json.h"
#include "json_keys.h"
#include "models/app_data.h"

using namespace app;

namespace {

// Takes JSON text that must be well formed: a syntax error would come out of Json::parse, not as
// the JsonReadError that the failure tests expect.
AppData read(const char* text) { return AppData::fromJson(Json::parse(text)); }

using test::keysOf;

}  // namespace

// The flag of toJson decides whether "messages" is written; when it is, it takes index 4, which
// "themeMode" holds otherwise. Drafts, encrypted chat ids and the tokens are filled in first, so
// that their absence from the output cannot be put down to empty fields.
TEST(AppDataJson, KeyOrderAndKeysNeverWritten) {
  AppData d;
  d.drafts.insert("c1", ChatDraft::fromLegacyText("x"));
  d.hvEncryptedChatIds = {"c1"};
  d.pushToken = "push-secret";
  d.voipToken = "voip-secret";
  d.socketIoSubscriptionToken = "sock-secret";
  const Json without = d.toJson(false);
  const auto keys = keysOf(without);
  EXPECT_EQ(keys.front(), "pelorinContacts");
  EXPECT_EQ(keys[4], "themeMode");
  EXPECT_EQ(keys.back(), "emojiSuggestMode");
  for (const char* key : {"drafts", "hvEncryptedChatIds", "unreadReactionsByChat", "messages", "pushToken",
                          "voipToken", "socketIoSubscriptionToken"}) {
    EXPECT_FALSE(without.contains(key)) << key;
  }
  // Looks for the token values rather than their keys, so a token written under some other key is
  // caught too.
  EXPECT_EQ(without.dump().find("secret"), std::string::npos);
  EXPECT_EQ(keysOf(d.toJson(true))[4], "messages");
  // Requires "isLoggedIn" directly after "lastSync". If both keys were missing, both searches
  // would give the end and the difference would be 0, so the check also fails then.
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "isLoggedIn") - std::find(keys.begin(), keys.end(), "lastSync"), 1);
}

// A stored document without keys is not the same as AppData::empty(): the first reads as defaults
// version 0 with the profile tab enabled, the second starts at version 2 with it disabled.
TEST(AppDataJson, EmptyDocumentDefaults) {
  const AppData d = read("{}");
  EXPECT_EQ(d.accountName, placeholderAccountName());
  EXPECT_TRUE(d.homeProfileTabEnabled);
  EXPECT_EQ(d.homeDefaultsVersion, 0);
  EXPECT_EQ(d.homeTabsOrder, (QList{HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings}));
  EXPECT_EQ(d.homeActiveTab, HomeTabId::chats);
  EXPECT_TRUE(d.accountNameAssigned);
  EXPECT_EQ(d.themeMode, "system");
  const AppData e = AppData::empty();
  EXPECT_FALSE(e.homeProfileTabEnabled);
  EXPECT_EQ(e.homeDefaultsVersion, 2);
  EXPECT_FALSE(e.chatListItemMode);
}

TEST(AppDataJson, NormalisingRules) {
  struct Case {
    const char* doc;
    std::function<void(const AppData&)> check;
  };
  // Each row is a document of its own. A legacy index of 7 counts as 0, which means calls; that
  // tab is used if the order holds it, otherwise the first tab of the order, which is chats by
  // default. The recent forward ids show a limit as well: the empty, repeated and numeric entries
  // go, eight distinct ids a to h remain, and a to g are kept.
  const Case cases[] = {
      {R"({"homeTabIndex":1})", [](const AppData& d) { EXPECT_EQ(d.homeActiveTab, HomeTabId::chats); }},
      {R"({"homeTabIndex":7,"homeTabsOrder":["calls","chats"]})",
       [](const AppData& d) { EXPECT_EQ(d.homeActiveTab, HomeTabId::calls); }},
      {R"({"homeTabIndex":7})", [](const AppData& d) { EXPECT_EQ(d.homeActiveTab, HomeTabId::chats); }},
      {R"({"homeTabsOrder":["wallet","nope","wallet","chats",null]})",
       [](const AppData& d) {
         // The unknown name, the second "wallet" and the null are skipped and the order of the
         // rest stays. A number in this list is not skipped but fails the document, as
         // WrongTypesFailTheWholeDocument shows.
         EXPECT_EQ(d.homeTabsOrder, (QList{HomeTabId::wallet, HomeTabId::chats}));
         EXPECT_EQ(d.homeActiveTab, HomeTabId::wallet);
       }},
      {R"({"homeTabsOrder":[]})",
       [](const AppData& d) { EXPECT_EQ(d.homeTabsOrder.size(), 3); }},
      {R"({"recentForwardChatIds":["a","","a",5,"b","c","d","e","f","g","h"]})",
       [](const AppData& d) { EXPECT_EQ(d.recentForwardChatIds, (QList<QString>{"a", "b", "c", "d", "e", "f", "g"})); }},
      {R"({"chatsListFilter":"ai_bot","contactsViewMode":"grid"})",
       [](const AppData& d) {
         EXPECT_EQ(d.chatsListFilter, "ai_bot");
         // "grid" is not an accepted view mode, so the default "app" takes its place; the filter
         // beside it is unaffected.
         EXPECT_EQ(d.contactsViewMode, "app");
       }},
      {R"({"chatsListFilter":"service"})", [](const AppData& d) { EXPECT_EQ(d.chatsListFilter, "service"); }},
      {R"({"chatsListFilter":"Unread"})", [](const AppData& d) { EXPECT_EQ(d.chatsListFilter, "all"); }},
      {R"({"unreadFilterMode":"sometimes","autoHideUnreadFilter":true,"emojiSuggestWithoutColon":false})",
       [](const AppData& d) {
         // "sometimes" is not a known mode, so the legacy flag is consulted, and its true becomes
         // "auto".
         EXPECT_EQ(d.unreadFilterMode, "auto");
         EXPECT_EQ(d.emojiSuggestMode, "after_colon");
       }},
      {R"({"emojiSuggestWithoutColon":true,"chatListItemMode":"grid"})",
       [](const AppData& d) {
         EXPECT_EQ(d.emojiSuggestMode, "always");
         EXPECT_FALSE(d.chatListItemMode);
       }},
      {R"({"groupCallExcludedMembers":{"c1":["u1","","u1"],"c2":[],"c3":"u"}})",
       [](const AppData& d) {
         // An empty list (c2) and a value that is not a list (c3) leave no entry at all, so only
         // c1 remains.
         EXPECT_EQ(d.groupCallExcludedMembers.size(), 1);
         EXPECT_EQ(d.groupCallExcludedMembers.value("c1"), QSet<QString>{"u1"});
       }},
      {R"({"pelorinContacts":[],"contacts":[{"id":"local-1","name":"P"},{"id":"u2","invited":true}]})",
       [](const AppData& d) {
         // With no current contacts, the legacy "contacts" list is split in two: "local-1" goes to
         // the phone contacts and "u2" to the others. "u2" has no "hasApp", so its "invited" value
         // stands in for it.
         ASSERT_EQ(d.phoneContacts.size(), 1);
         ASSERT_EQ(d.pelorinContacts.size(), 1);
         EXPECT_TRUE(d.pelorinContacts[0].hasApp);
         EXPECT_TRUE(d.pelorinContacts[0].hvAddress.isEmpty());
       }},
      {R"({"pelorinContacts":[{"id":"u1"}]})",
       [](const AppData& d) {
         // An entry with nothing but an id under "pelorinContacts" ends up in neither list,
         // whereas the same shape under "localContacts" in the next row is kept as a phone
         // contact.
         EXPECT_TRUE(d.pelorinContacts.isEmpty());
         EXPECT_TRUE(d.phoneContacts.isEmpty());
       }},
      {R"({"pelorinContacts":[{"id":"u1"}],"localContacts":[{"id":"p1"}]})",
       [](const AppData& d) { EXPECT_EQ(d.phoneContacts.size(), 1); }},
      {R"({"accountNameOfferAt":"garbage","accountRoles":["logs",3]})",
       [](const AppData& d) {
         // An unreadable date here only leaves the field absent, while an unreadable "lastSync"
         // fails the document. The number among the roles is likewise kept, as the text "3".
         EXPECT_FALSE(d.accountNameOfferAt);
         EXPECT_EQ(d.accountRoles, (QList<QString>{"logs", "3"}));
         EXPECT_TRUE(d.accountCanSeeLogs());
       }},
  };
  for (const Case& c : cases) {
    // Names the document in a failure message. An ASSERT inside a check returns from that lambda
    // only, so the remaining rows still run.
    SCOPED_TRACE(c.doc);
    c.check(read(c.doc));
  }
}

// A legacy key is read only when its current key gives nothing, and a
// wrongly typed legacy value is ignored instead of failing the document.
TEST(AppDataJson, LegacyKeysBesideCurrentOnes) {
  const AppData d = read(R"({"pelorinContacts":[],"contacts":[{"id":"u1","hasApp":false,"invited":"yes"},)"
                         R"({"id":"u2","invited":5},{"id":"u3","hasApp":null,"invited":true},)"
                         R"({"id":"local-1","phoneOrAddress":"a@b","phone":5}],)"
                         R"("unreadFilterMode":"auto","autoHideUnreadFilter":5,)"
                         R"("emojiSuggestMode":"never","emojiSuggestWithoutColon":"yes"})");
  // "hasApp" decides for u1 despite its "invited"; for u2 the 5 is not a flag and gives false; for
  // u3 a null "hasApp" counts as missing, so "invited" makes it true.
  ASSERT_EQ(d.pelorinContacts.size(), 3);
  EXPECT_FALSE(d.pelorinContacts[0].hasApp);
  EXPECT_FALSE(d.pelorinContacts[1].hasApp);
  EXPECT_TRUE(d.pelorinContacts[2].hasApp);
  ASSERT_EQ(d.phoneContacts.size(), 1);
  EXPECT_EQ(d.phoneContacts[0].phoneOrAddress, "a@b");
  EXPECT_EQ(d.unreadFilterMode, "auto");
  EXPECT_EQ(d.emojiSuggestMode, "never");
  const AppData legacyOnly = read(R"({"unreadFilterMode":"x","autoHideUnreadFilter":"yes","emojiSuggestWithoutColon":3})");
  // Neither the unknown mode nor the text "yes" in the legacy flag is usable, which leaves the
  // default "always".
  EXPECT_EQ(legacyOnly.unreadFilterMode, "always");
  EXPECT_EQ(legacyOnly.emojiSuggestMode, "after_colon");
  // The current keys keep their own rule.
  EXPECT_THROW(read(R"({"contacts":[{"id":"u1","hasApp":"yes"}]})"), JsonReadError);
  // The same wrong values that were ignored under "invited" and "phone" are errors under "hasApp"
  // and "phoneOrAddress".
  EXPECT_THROW(read(R"({"phoneContacts":[{"id":"p","phoneOrAddress":5}],"pelorinContacts":[]})"), JsonReadError);
}

// The custom dictionary keeps the first of each word, in order, without a
// limit (a set finds the repeats; the list was searched for each word).
TEST(AppDataJson, CustomDictionaryDropsRepeatsInOrder) {
  Json words = Json::array();
  QList<QString> expected;
  for (int i = 0; i < 50'000; ++i) {
    const std::string word = "w" + std::to_string(i);
    words.push_back(word);
    expected.append(QString::fromStdString(word));
    // Adds "w0" again after every tenth word, 5,000 times in all; only the very first may survive.
    if (i % 10 == 0) words.push_back("w0");
    if (i % 1000 == 0) {
      words.push_back("");
      // A number is dropped here and not turned into text, so nothing is added to the expected
      // list.
      words.push_back(i);
    }
  }
  // Differs from "w0" in case only and must be kept, so repeats are found by exact spelling.
  words.push_back("W0");
  expected.append("W0");
  const AppData d = AppData::fromJson(Json{{"spellCustomWords", words}});
  EXPECT_EQ(d.spellCustomWords, expected);
}

// The last document is well typed but its chat lacks "lastMessageAt", so a missing required key
// fails as a wrong type does.
TEST(AppDataJson, WrongTypesFailTheWholeDocument) {
  for (const char* doc : {R"({"chats":{}})", R"({"chats":[1]})", R"({"favoriteContactOrder":[1]})",
                          R"({"homeTabsOrder":[1]})", R"({"homeDefaultsVersion":2.5})", R"({"lastSync":"no"})",
                          R"({"isLoggedIn":"yes"})", R"({"chats":[{"id":"c","title":"t"}]})"}) {
    EXPECT_THROW(read(doc), JsonReadError) << doc;
  }
}

// Stored integers are range-checked for their field before conversion: one
// that does not fit is a wrongly typed value (the document is unreadable).
TEST(AppDataJson, NumbersOutOfRange) {
  // Several values sit just past a limit: 2147483648 is INT_MAX + 1 and -2147483649 is INT_MIN -
  // 1. The chats carry a valid "lastMessageAt", so that only the count can be the cause of the
  // failure.
  for (const char* doc : {R"({"accountInternalId":1e300})", R"({"accountInternalId":-1e300})",
                          R"({"accountInternalId":18446744073709551615})", R"({"socketIoPort":1e10})",
                          R"({"socketIoPort":2147483648})", R"({"accountNameOfferCount":-2147483649})",
                          R"({"accountPasswordOfferCount":1e300})",
                          R"({"chats":[{"id":"c","title":"t","lastMessageAt":"2026-01-01T00:00:00Z","unreadCount":1e300}]})",
                          R"({"chats":[{"id":"c","title":"t","lastMessageAt":"2026-01-01T00:00:00Z","unreadReactionCount":3e9}]})"}) {
    EXPECT_THROW(read(doc), JsonReadError) << doc;
  }
  EXPECT_THROW(decodeDrafts(Json::parse(R"({"c1":{"text":"a","mentions":[{"offset":1e300,"length":1}]}})")),
               JsonReadError);
  // 4294967296 is 2^32 and would become 0 if cut to 32 bits, so the range has to be tested on the
  // wide value.
  EXPECT_THROW(decodeDrafts(Json::parse(R"({"c1":{"text":"a","mentions":[{"offset":0,"length":4294967296}]}})")),
               JsonReadError);
  // Fractions are truncated (3.9 gives 3) and INT_MIN itself is still in range.
  EXPECT_EQ(decodeDrafts(Json::parse(R"({"c1":{"text":"a","mentions":[{"offset":3.9,"length":-2147483648}]}})"))
                .value("c1")
                .mentions.value(0),
            (ChatDraftMention{3, INT_MIN, "", ""}));

  const AppData inRange = read(R"({"accountInternalId":9223372036854775807,"socketIoPort":2147483647.5})");
  EXPECT_EQ(inRange.accountInternalId, INT64_MAX);
  // The fraction is dropped before the limit counts: 2147483647.5 becomes INT_MAX, whereas
  // 2147483648 is refused.
  EXPECT_EQ(inRange.socketIoPort, INT_MAX);
}

// The legacy home tab index: a number truncated, anything unusable or outside
// 0 to 2 is 0; huge values are range-checked before they are converted.
TEST(AppDataJson, HomeTabIndexOutOfRange) {
  struct TabCase {
    const char* index;
    HomeTabId tab;
  };
  // The index is kept as text so that each number reaches the parser exactly as spelled.
  // 18446744073709551617 is 2^64 + 1: wrapped to 64 bits it would be 1 and select chats, so
  // expecting calls shows that it does not wrap.
  for (const TabCase& c : {TabCase{"1e300", HomeTabId::calls}, TabCase{"-1e300", HomeTabId::calls},
                           TabCase{"18446744073709551617", HomeTabId::calls}, TabCase{"2.9", HomeTabId::contacts},
                           TabCase{"1.5", HomeTabId::chats}, TabCase{"-0.5", HomeTabId::calls},
                           TabCase{"3.0", HomeTabId::calls}}) {
    SCOPED_TRACE(c.index);
    // The order holds each tab an index can select, so the selected one is not replaced for being
    // absent. The temporary byte array lives until read() returns, which keeps the pointer valid.
    const AppData d = read(QStringLiteral(R"({"homeTabIndex":%1,"homeTabsOrder":["calls","chats","contacts"]})")
                               .arg(QString::fromUtf8(c.index))
                               .toUtf8()
                               .constData());
    EXPECT_EQ(d.homeActiveTab, c.tab);
  }
}

// A document nested deeper than kMaxJsonDepth is unreadable as a whole,
// before any recursive reader, copy or text form meets it.
TEST(AppDataJson, NestingDeeperThanTheLimitIsUnreadable) {
  // The enclosing object is a level too: kMaxJsonDepth - 1 arrays inside it are still accepted,
  // one more is not.
  const auto doc = [](const std::string& inner) { return Json::parse(R"({"x":)" + inner + "}"); };
  EXPECT_NO_THROW(AppData::fromJson(doc(test::nestedArrays(kMaxJsonDepth - 1))));
  EXPECT_THROW(AppData::fromJson(doc(test::nestedArrays(kMaxJsonDepth))), JsonReadError);
  const std::string chat = R"({"id":"c","title":"t","lastMessageAt":"2026-01-01T00:00:00Z","pinnedMessages":[)";
  // Puts the nesting in three places: forwarded messages pinned in a chat, the list of roles, and
  // an extra member of a contact.
  for (const Json& deep : {Json::parse(R"({"chats":[)" + chat + test::forwardChain(100'000) + "]}]}"),
                           Json::parse(R"({"accountRoles":[)" + test::nestedArrays(100'000) + "]}"),
                           Json::parse(R"({"contacts":[{"id":"u1","x":)" + test::nestedObjects(100'000) + "}]}")}) {
    EXPECT_THROW(AppData::fromJson(deep), JsonReadError);
  }
}

TEST(AppDataJson, RoundTripKeepsChatsAndSettings) {
  AppData d;
  ChatFields chat;
  chat.id = "c1";
  chat.title = "T";
  chat.lastMessageAt = DateTime::local(1'700'000'000'123'000);
  chat.clearedAt = DateTime::local(1'700'000'000'000'000);
  d.chats = {Chat(chat)};
  d.lastSync = DateTime::local(1'700'000'000'000'000);
  d.homeTabsOrder = {HomeTabId::wallet, HomeTabId::chats};
  d.homeActiveTab = HomeTabId::chats;
  d.chatListItemMode = "twoLine";
  const AppData back = AppData::fromJson(d.toJson(false));
  ASSERT_EQ(back.chats.size(), 1);
  EXPECT_EQ(back.chats[0]->lastMessageAt, chat.lastMessageAt);
  // The time was set as local and comes back as UTC, so a round trip keeps the moment but not the
  // kind.
  EXPECT_TRUE(back.chats[0]->clearedAt->isUtc());
  EXPECT_FALSE(back.chats[0].toJson().contains("pinnedMessages"));
  EXPECT_EQ(back.lastSync, d.lastSync);
  EXPECT_EQ(back.homeTabsOrder, d.homeTabsOrder);
  EXPECT_EQ(back.chatListItemMode, QString("twoLine"));
  // Comparing both written forms also covers the written fields that are not checked one by one
  // above.
  EXPECT_EQ(back.toJson(false), d.toJson(false));
}

TEST(AppDataOffers, NameAndPasswordOffers) {
  AppData d;
  d.isLoggedIn = true;
  d.accountNameAssigned = false;
  const DateTime now = DateTime::local(10LL * 24 * 3600 * 1'000'000);
  // The last name offer lies exactly seven days back, on day 3 of 10. That is just enough: one
  // microsecond earlier it is not yet due.
  d.accountNameOfferAt = now.addMicros(-7LL * 24 * 3600 * 1'000'000);
  EXPECT_TRUE(d.accountNameOfferDue(now));
  EXPECT_FALSE(d.accountNameOfferDue(now.addMicros(-1)));
  // Three name offers are the end of it, while the password offer below is still due after 50.
  d.accountNameOfferCount = 3;
  EXPECT_FALSE(d.accountNameOfferDue(now));
  d.accountPasswordState = AccountPasswordState::notSet;
  d.accountPasswordOfferCount = 50;
  EXPECT_TRUE(d.accountPasswordOfferDue(now));
  d.isLoggedIn = false;
  EXPECT_FALSE(d.accountPasswordOfferDue(now));
}

TEST(Drafts, DecodeKeepsOnlyNonEmptyDrafts) {
  // c1 is the older form, a bare string. c5 has no text but survives because it answers a message;
  // the empty, numeric and blank drafts are dropped.
  const auto drafts = decodeDrafts(Json::parse(R"({"c1":"hello","c2":"","c3":5,"c4":{"text":"  "},"c5":{"replyMessageId":"m"}})"));
  EXPECT_EQ(drafts.keys(), (QList<QString>{"c1", "c5"}));
  EXPECT_EQ(drafts["c1"].text, "hello");
  EXPECT_TRUE(decodeDrafts(Json::array()).isEmpty());
  EXPECT_EQ(decodeDrafts(encodeDrafts(drafts)), drafts);
}
