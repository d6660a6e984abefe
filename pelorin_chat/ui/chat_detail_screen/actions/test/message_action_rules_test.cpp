// The decisions of acting on messages without a screen: the tap and
// long-press orders, the predicates, the quote text, the forward exclusions,
// the PDF print rule and the name lookups.
#include <gtest/gtest.h>

#include "models/app_data.h"
#include "ui/chat_detail_screen/actions/chat_reaction_toolbar.h"
#include "ui/chat_detail_screen/actions/message_action_rules.h"
#include "ui/chat_detail_screen/actions/message_views.h"

namespace app {
namespace {

constexpr char kT0[] = "2026-01-15T11:00:00.000Z";

Json withMessageDefaults(Json j) {
  if (!j.contains("sentAt")) j["sentAt"] = kT0;
  return j;
}
// Fills in missing keys alone. A blank title written in a fixture stays, which the look-up test
// with an untitled chat relies on.
Json withChatDefaults(Json j) {
  if (!j.contains("title")) j["title"] = "";
  if (!j.contains("lastMessageAt")) j["lastMessageAt"] = kT0;
  return j;
}
ChatMessage message(const char* json) { return ChatMessage::fromJson(withMessageDefaults(Json::parse(json))); }
Chat chat(const char* json) { return Chat::fromJson(withChatDefaults(Json::parse(json))); }
AppData document(const char* json) {
  Json j = Json::parse(json);
  for (Json& c : j["chats"]) c = withChatDefaults(c);
  return AppData::fromJson(j);
}

// Each row feeds the same facts to both decisions, since they rank them differently: for a tap a
// failed message comes before the read-only chat, for a long press the read-only chat comes first.
TEST(MessageTapDecision, FirstMatchWins) {
  using O = MessageTapOutcome;
  struct Row {
    const char* name;
    MessageTapFacts facts;
    O tap;
    MessageLongPressOutcome longPress;
  };
  using L = MessageLongPressOutcome;
  // Rows with several facts fix the order. Search beats deleted and read-only together; in a
  // selection a deleted message is ignored where another would be toggled; a placeholder or a
  // failed message beats read-only on a tap.
  const Row rows[] = {
      {"search open, deleted, read-only", {.searchMode = true, .deleted = true, .readOnly = true}, O::jumpFromSearch, L::jumpFromSearch},
      {"selection, other message", {.selectionMode = true}, O::toggleSelection, L::toggleSelection},
      {"selection, deleted", {.selectionMode = true, .deleted = true}, O::ignore, L::ignore},
      {"deleted", {.deleted = true}, O::ignore, L::ignore},
      {"secret placeholder in a read-only chat", {.hvPlaceholder = true, .readOnly = true}, O::enableHvFromPlaceholder, L::ignore},
      {"failed own message in a read-only chat", {.failed = true, .readOnly = true}, O::retrySheet, L::ignore},
      {"read-only chat", {.readOnly = true}, O::ignore, L::ignore},
      {"plain message", {}, O::openMenu, L::startSelection},
      {"failed message, long press", {.failed = true}, O::retrySheet, L::startSelection},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(decideMessageTap(r.facts), r.tap) << r.name;
    EXPECT_EQ(decideMessageLongPress(r.facts), r.longPress) << r.name;
  }
}

// The selection loses the blanks and breaks at its two ends and each line the blanks at its end,
// while the blank that starts the second line stays behind the quote mark. The two closing breaks
// leave an empty line under the quote.
TEST(MessageActionRules, QuoteKeepsInnerBlanksAndAddsOneLineBreakOnlyWhenNeeded) {
  // Blanks around the selection, two lines, the second starting with a blank.
  EXPECT_EQ(quotedComposerText("word", "  first line   \n second  \n"), "word\n> first line\n>  second\n\n");
  EXPECT_EQ(quotedComposerText("word\n", "x"), "word\n> x\n\n");
  EXPECT_EQ(quotedComposerText("", "x"), "> x\n\n");
}

TEST(MessageActionRules, PrintPredicateAndThePdfRule) {
  const ChatMessage text = message(R"({"id": "a", "chatId": "c", "text": " hi "})");
  const ChatMessage deleted = message(R"({"id": "b", "chatId": "c", "text": "x", "statusCode": "Deleted", "status": "Deleted"})");
  const ChatMessage armored = message(R"({"id": "c", "chatId": "c", "text": "-----BEGIN SECRET MESSAGE V1-----\nabc"})");
  // The content type does not name a PDF, so this message passes by the ending of its file name.
  const ChatMessage pdf = message(
      R"({"id": "d", "chatId": "c", "type": "file", "meta": "{\"uploadId\": 7, \"contentType\": \"application/octet-stream\", \"filename\": \"Report.pdf\"}"})");
  // Here the type makes it a PDF, as the name has no ending; the caption is what keeps it from
  // printing as one.
  const ChatMessage captionedPdf = message(
      R"({"id": "e", "chatId": "c", "type": "file", "text": "see", "meta": "{\"uploadId\": 7, \"contentType\": \"application/pdf\", \"filename\": \"r\"}"})");
  const ChatMessage notUploaded = message(
      R"({"id": "f", "chatId": "c", "type": "file", "meta": "{\"uploadId\": 0, \"contentType\": \"image/png\", \"filename\": \"a.png\"}"})");
  const ChatMessage zip = message(
      R"({"id": "g", "chatId": "c", "type": "file", "meta": "{\"uploadId\": 3, \"contentType\": \"application/zip\", \"filename\": \"a.zip\"}"})");
  const ChatMessage container = message(
      R"({"id": "h", "chatId": "c", "type": "file", "meta": "{\"uploadId\": 3, \"contentType\": \"image/png\", \"filename\": \"a.HVF \"}"})");
  EXPECT_TRUE(canPrintMessage(text));
  EXPECT_FALSE(canPrintMessage(deleted));
  EXPECT_FALSE(canPrintMessage(armored));
  EXPECT_TRUE(canPrintMessage(pdf));
  EXPECT_FALSE(canPrintMessage(notUploaded));
  EXPECT_FALSE(canPrintMessage(zip));
  EXPECT_FALSE(canPrintMessage(container));
  // Printing as a PDF takes one message that is a PDF without text: the caption rules out the
  // second call, the number of messages the third.
  EXPECT_TRUE(printsAsPdf({pdf}));
  EXPECT_FALSE(printsAsPdf({captionedPdf}));
  EXPECT_FALSE(printsAsPdf({pdf, pdf}));

  // The type must be "application/pdf" exactly; the name's ending in any case.
  struct Case {
    QString contentType;
    QString filename;
    bool pdf;
  };
  // The second and third rows belong together: a type in other letter case does not count, so the
  // third passes by its name. In the last row neither a longer type that starts with the right
  // text nor .pdf in the middle of a name is enough.
  for (const Case& c : QList<Case>{{"application/pdf", "r", true},
                                   {"APPLICATION/PDF", "r", false},
                                   {"Application/Pdf", "r.PDF", true},
                                   {"application/octet-stream", "report.PDF", true},
                                   {"", "scan.Pdf", true},
                                   {"application/pdf+x", "a.pdf.txt", false}}) {
    FileMessageMeta meta;
    meta.contentType = c.contentType;
    meta.filename = c.filename;
    EXPECT_EQ(isPrintablePdf(meta), c.pdf) << c.contentType.toStdString() << " " << c.filename.toStdString();
  }
}

TEST(MessageActionRules, PinDeleteAndViewsFollowTheChat) {
  const ChatMessage own = message(R"({"id": "a", "chatId": "g", "userId": "me", "isMe": true, "text": "x"})");
  const ChatMessage other = message(R"({"id": "b", "chatId": "g", "userId": "u1", "text": "x"})");
  const ChatMessage sending = message(R"({"id": "local-1", "chatId": "g", "isMe": true, "text": "x", "localSendStatus": "sending"})");
  const Chat group = chat(R"({"id": "g", "type": "PrivateGroup", "participantIds": ["me", "u1"], "creator": " u9 "})");
  // The creator has blanks around it and must still match the account, or the delete expectation
  // for this chat fails.
  const Chat owned = chat(R"({"id": "g", "type": "PublicChannel", "participantIds": ["me"], "creator": " me "})");
  const Chat p2p = chat(R"({"id": "p", "type": "P2P", "participantIds": ["me", "u1"]})");
  const Chat self = chat(R"({"id": "s", "type": "P2P", "participantIds": ["me", ""]})");
  const Chat personalSelf = chat(R"({"id": "s", "type": "Personal", "participantIds": ["me"]})");
  const Chat readOnly = chat(R"({"id": "g", "type": "PrivateGroup", "participantIds": ["me"], "readonly": true})");

  // Without a chat record the message's own side decides. With one, another user's message can
  // also be deleted by the chat's owner or in a one-to-one chat, but not by a plain group member.
  EXPECT_TRUE(canDeleteMessage(own, std::nullopt, "me"));
  EXPECT_FALSE(canDeleteMessage(other, std::nullopt, "me"));
  EXPECT_FALSE(canDeleteMessage(other, group, "me"));
  EXPECT_TRUE(canDeleteMessage(other, owned, "me"));
  EXPECT_TRUE(canDeleteMessage(other, p2p, "me"));

  EXPECT_TRUE(canPinMessage(other, group));
  EXPECT_FALSE(canPinMessage(other, std::nullopt));
  EXPECT_FALSE(canPinMessage(other, readOnly));
  EXPECT_FALSE(canPinMessage(sending, group));

  // The type decides before the participants do: the P2P chat without a peer gets the same answer
  // as the one with a peer, while the Personal chat with oneself gets another.
  EXPECT_EQ(pinAskFor(p2p, "me"), PinAsk::ask);
  EXPECT_EQ(pinAskFor(group, "me"), PinAsk::forAll);
  EXPECT_EQ(pinAskFor(personalSelf, "me"), PinAsk::forMe);
  EXPECT_EQ(pinAskFor(self, "me"), PinAsk::ask);  // a P2P self chat still asks

  EXPECT_TRUE(offersViews(own, group));
  EXPECT_FALSE(offersViews(other, group));
  EXPECT_FALSE(offersViews(own, p2p));
  EXPECT_FALSE(offersEdit(other));
  // One's own forward edits its comment, the text under the forwarded card.
  EXPECT_TRUE(offersEdit(message(R"({"id": "f", "chatId": "g", "isMe": true, "type": "forward", "text": "see this"})")));
  EXPECT_FALSE(offersEdit(message(R"({"id": "z", "chatId": "g", "isMe": true, "text": " -----BEGIN SECRET MESSAGE V1-----"})")));
}

TEST(MessageActionRules, ForwardLeavesOutTheChatAndTheOneToOneChatWithTheAuthor) {
  // The chats differ in how near they come to a match with u1. two is P2P but has three people and
  // must not match; withU1 has blanks, an empty id and a repeated one, yet comes down to me and
  // u1; withU1again is not expected beside withU1.
  const AppData data = document(R"({
    "accountQrId": "me",
    "chats": [
      {"id": "grp", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2"]},
      {"id": "two", "type": "P2P", "participantIds": ["me", "u1", "u2"]},
      {"id": "withU1", "type": "P2P", "participantIds": [" me ", "", "u1", "u1"]},
      {"id": "withU1again", "type": "Personal", "participantIds": ["u1"]},
      {"id": "withU2", "type": "Personal", "participantIds": ["u2", "me"]}
    ]})");
  const ChatMessage fromU1 = message(R"({"id": "a", "chatId": "grp", "userId": " u1 ", "text": "x"})");
  const ChatMessage fromU2 = message(R"({"id": "b", "chatId": "grp", "userId": "u2", "text": "x"})");
  const ChatMessage own = message(R"({"id": "c", "chatId": "grp", "userId": "me", "isMe": true, "text": "x"})");
  const ChatMessage noAuthor = message(R"({"id": "d", "chatId": "grp", "userId": "  ", "text": "x"})");
  EXPECT_EQ(forwardExcludeChatIdsFor(fromU1, "grp", data), (QStringList{"grp", "withU1"}));
  EXPECT_EQ(forwardExcludeChatIdsFor(own, "grp", data), (QStringList{"grp"}));
  EXPECT_EQ(forwardExcludeChatIdsFor(noAuthor, "grp", data), (QStringList{"grp"}));
  // Several messages join their lists in message order without repeats: fromU1 occurs twice and
  // adds one chat and one contact, own adds neither.
  const ForwardExclusions all = forwardExclusionsFor({fromU1, fromU2, own, fromU1}, "grp", data);
  EXPECT_EQ(all.chatIds, (QStringList{"grp", "withU1", "withU2"}));
  EXPECT_EQ(all.contactUserIds, (QStringList{"u1", "u2"}));
}

TEST(MessageActionRules, FirstNonEmptyAndTheDisplayNameLookup) {
  // Blank and missing entries are passed over, but the one found comes back untrimmed, blanks
  // included.
  EXPECT_EQ(firstNonEmpty({QString("  "), std::nullopt, QString(" Ann ")}), " Ann ");
  EXPECT_EQ(firstNonEmpty({QString(""), QString(" \t")}), "");

  // u1 has three possible names, one from the contact and two from chats, so its expectation shows
  // which source wins. Ids written with blanks must be found under the trimmed id.
  const AppData data = document(R"({
    "accountQrId": "me",
    "pelorinContacts": [{"id": " u2 ", "name": "Bea"}, {"id": "u1", "name": "Contact U1"}], "phoneContacts": [],
    "chats": [
      {"id": "a", "title": "Old title", "type": "P2P", "participantIds": ["me", "u1"]},
      {"id": "b", "title": "Uma", "type": "Personal", "participantIds": [" u1 ", "me"]},
      {"id": "g", "title": "Group", "type": "PrivateGroup", "participantIds": ["me", "u3"]}
    ]})");
  const UserNameMaps maps = userNameMapsOf(data);
  const MemberNameLookup members = [](const QString& id) { return id == "u3" ? QString("Cached Cy") : QString(); };
  EXPECT_EQ(resolveDisplayNameByUserId(" u1 ", maps, members), "Uma");  // a later chat wins over the contact
  EXPECT_EQ(resolveDisplayNameByUserId("u2", maps, members), "Bea");
  EXPECT_EQ(resolveDisplayNameByUserId("u3", maps, members), "Cached Cy");
  EXPECT_EQ(resolveDisplayNameByUserId("u4", maps, members, "Fallback"), "Fallback");
  EXPECT_EQ(resolveDisplayNameByUserId("  ", maps, members, "Fallback"), "Fallback");
  // The own id takes part in each of these chats but must not be stored under a title, or the
  // account would carry another person's name.
  EXPECT_FALSE(maps.chatTitles.contains("me"));
}

// Counts minutes from a fixed base so the tests can use small numbers. Minute 2 is 1,000,000,120
// seconds, handed over in microseconds; the LL suffix keeps the arithmetic in 64 bits.
RecipientState recipient(const char* user, ChatMessageState state, int minute) {
  return RecipientState{QString(user), state, ApiDateTime::utc((1'000'000'000LL + minute * 60) * 1'000'000)};
}

TEST(MessageViewEntries, OnePerUserFurthestStateThenLatestTimeReadersFirst) {
  using S = ChatMessageState;
  // ann has three records: read at 2 beats delivered at 6, as the state counts before the time.
  // bob has two reads and the later one, 5, stays. The own record and the one with a blank user id
  // drop out, which leaves five people.
  const QList<RecipientState> states = {
      recipient("me", S::read, 9),        recipient(" ann ", S::delivered, 1), recipient("ann", S::read, 2),
      recipient("bob", S::read, 3),       recipient("bob", S::read, 5),        recipient("cy", S::created, 7),
      recipient("dee", S::delivered, 4),  recipient("  ", S::read, 8),         recipient("eve", S::undefined, 1),
      recipient("ann", S::delivered, 6),
  };
  QStringList order;
  for (const RecipientState& s : messageViewEntries(states, "me")) {
    const qint64 minute = (s.created.microsecondsSinceEpoch() / 1'000'000 - 1'000'000'000LL) / 60;
    order << QStringLiteral("%1 %2 %3").arg(s.userId->trimmed()).arg(int(s.state)).arg(minute);
  }
  // state: 3 read, 2 delivered, 1 created, 0 undefined
  EXPECT_EQ(order, (QStringList{"bob 3 5", "ann 3 2", "dee 2 4", "cy 1 7", "eve 0 1"}));
}

TEST(MessageViewEntries, OnlyUnknownRecipientsAreLookedUp) {
  // nameless is a contact with a blank name and untitled the peer in a chat with a blank title:
  // both are on file without a name to show, so they must not count as known.
  const AppData data = document(R"({
    "accountQrId": "me",
    "pelorinContacts": [{"id": "ann", "name": "Ann"}, {"id": "nameless", "name": " "}], "phoneContacts": [],
    "chats": [{"id": "p", "title": "Bob", "type": "P2P", "participantIds": ["me", "bob"]},
              {"id": "q", "title": " ", "type": "P2P", "participantIds": ["me", "untitled"]}]})");
  const QSet<QString> known = knownUserIds(data, {"cached"});
  using S = ChatMessageState;
  const QList<RecipientState> states = {recipient("ann", S::read, 1), recipient("bob", S::read, 1),
                                        recipient("cached", S::read, 1), recipient("me", S::read, 1),
                                        recipient(" nameless ", S::read, 1), recipient("untitled", S::read, 1),
                                        recipient("nameless", S::read, 2)};
  // Each id is listed once, trimmed, in order of first appearance; the two spellings of nameless
  // make one entry.
  EXPECT_EQ(userIdsToResolve(states, "me", known), (QStringList{"nameless", "untitled"}));
}

TEST(ReactionToolbarPlacement, AboveUnderOrClampedInsideTheListArea) {
  EXPECT_EQ(reactionToolbarTop(QRectF(0, 300, 200, 60), 600), 300 - 48 - 8);
  EXPECT_EQ(reactionToolbarTop(QRectF(0, 63, 200, 60), 600), 63 + 60 + 8);  // less than 64 px below the top
  // 64 is the limit itself: 64 - 48 - 8 leaves exactly 8, so the toolbar still goes above, while
  // 63 sends it under the bubble.
  EXPECT_EQ(reactionToolbarTop(QRectF(0, 64, 200, 60), 600), 8);
  // Neither side has room: above is too near the top and below would start at 588, so the top is
  // held at 544, over the bubble.
  EXPECT_EQ(reactionToolbarTop(QRectF(0, 20, 200, 560), 600), 600 - 8 - 48);  // a tall bubble near the top
}

}  // namespace
}  // namespace app
