// The app bar's decisions without widgets: the pinned bar's walk, the strip
// under the bar, the chat menu's last item, the title's second line and the
// invitation put into the composer.
#include <gtest/gtest.h>

#include "pelorin_chat/generated/app_localizations_en.h"

#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

namespace app {
namespace {

// Hand-built chats, pins and times go into plain functions of the app bar rules, and the returned
// values are compared directly, so no window or controller is needed. The two builders below set a
// few fields and leave the others at their defaults. Pin lists run from oldest to newest, which is
// why the highest index is the newest pin. Where a case depends on the time of day, "now" is
// passed in, so the results do not depend on the machine's clock.
const AppLocalizationsEn en;

ChatMessage pin(const QString& id, bool deleted = false) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c";
  f.text = "text " + id;
  if (deleted) f.status = ChatMessageStatus::deleted;
  return ChatMessage(f);
}

// Uses the same id "c" that pin() writes into chatId, so the pins belong to the chat that holds
// them.
Chat chat(ChatType type, QList<QString> participants, QList<ChatMessage> pins = {}, const QString& creator = {}) {
  ChatFields f;
  f.id = "c";
  f.type = type;
  f.participantIds = std::move(participants);
  f.pinnedMessages = std::move(pins);
  f.creator = creator;
  return Chat(f);
}

TEST(PinnedBar, WalksFromTheNewestToTheOldestAndWrapsAround) {
  const QList<ChatMessage> pins{pin("p1"), pin("p2"), pin("p3")};
  std::optional<QString> kept;
  QStringList shown, titles;
  // The id kept from one tap is the input of the next: nothing kept shows p3, then p2, then p1,
  // and the fourth round wraps to p3.
  for (int tap = 0; tap < 4; ++tap) {
    const PinnedBarView v = pinnedBarView(pins, kept);
    EXPECT_TRUE(v.listButton);
    shown << pins[v.index]->id;
    titles << pinnedBarTitle(en, v);
    kept = v.idAfterTap;
  }
  EXPECT_EQ(shown, (QStringList{"p3", "p2", "p1", "p3"}));
  // The number counts from the oldest pin, so the first one shown, at index 2, reads 3 of 3.
  EXPECT_EQ(titles.first(), "Pinned message 3 of 3");
  EXPECT_EQ(titles[2], "Pinned message 1 of 3");
  // An id that is no longer pinned falls back to the newest.
  EXPECT_EQ(pinnedBarView(pins, QString("gone")).index, 2);
}

TEST(PinnedBar, OnePinShowsTheCloseIconAndDeletedPinsDoNotCount) {
  const std::optional<Chat> c = chat(ChatType::p2P, {"me", "u"}, {pin("p1"), pin("p2", true)});
  // The deleted p2 is dropped before the view is made. Counting it would leave two pins and bring
  // up the list button instead of the close icon.
  const QList<ChatMessage> visible = visiblePinnedMessages(c);
  ASSERT_EQ(visible.size(), 1);
  const PinnedBarView v = pinnedBarView(visible, std::nullopt);
  EXPECT_FALSE(v.listButton);
  // With a single pin there is no next one to walk to, so the tap leaves no id to keep.
  EXPECT_FALSE(v.idAfterTap.has_value());
  EXPECT_EQ(pinnedBarTitle(en, v), "Pinned message");
  EXPECT_TRUE(visiblePinnedMessages(std::nullopt).isEmpty());
}

TEST(AppBarStrip, AddToContactsOnlyInP2PWithoutAContactAndTheHeights) {
  struct Row {
    ChatType type;
    QString contactId, peer;
    bool pinned;
    int height;
  };
  // "Add to contacts" takes 56 and the pinned bar 52, so both together give 108. An empty peer id
  // suppresses the button even when there is no contact.
  for (const Row& r : {Row{ChatType::p2P, "", "u", false, 56}, Row{ChatType::personal, "", "u", false, 0},
                       Row{ChatType::p2P, "u", "u", false, 0},  // a phone or app contact: no button
                       Row{ChatType::p2P, "", "", false, 0}, Row{ChatType::p2P, "u", "u", true, 52},
                       Row{ChatType::p2P, "", "u", true, 108}, Row{ChatType::privateGroup, "", "u", true, 52}}) {
    const std::optional<Chat> c = chat(r.type, {"me", "u"}, r.pinned ? QList<ChatMessage>{pin("p")} : QList<ChatMessage>{});
    const QList<AppBarStripRow> rows = appBarStripRows(c, r.contactId, r.peer);
    EXPECT_EQ(appBarStripHeight(rows), r.height) << int(r.type) << r.contactId.toStdString() << r.pinned;
    // Two rows occur just in the 108 case, and there the contact button has to come first.
    if (rows.size() == 2) {
      EXPECT_EQ(rows.first().kind, AppBarStripRow::Kind::addToContacts);
    }
  }
}

TEST(AppBarStrip, APhoneContactIsTheContactIdOfAP2PChat) {
  AppData data;
  data.accountQrId = "me";
  data.phoneContacts = {PhoneContact{.id = "u", .name = "Phone U"}};
  // The blank entry and the user's own id must both be skipped to arrive at "u".
  const Chat c = chat(ChatType::p2P, {"", "me", "u"});
  EXPECT_EQ(resolveContactId(c, data), "u");
  EXPECT_EQ(contactNameById(data, "u"), "Phone U");
  EXPECT_FALSE(contactNameById(data, "").has_value());
  EXPECT_EQ(resolveContactId(chat(ChatType::privateGroup, {"me", "u"}), data), "");
}

TEST(ChatMenu, TheLastItemFollowsOwnership) {
  // The creator is compared without its surrounding blanks, so " me " still counts as the owner.
  EXPECT_EQ(chatMenuLastItem(chat(ChatType::privateGroup, {"me", "u"}, {}, " me "), "me"), ChatMenuLastItem::deleteGroup);
  EXPECT_EQ(chatMenuLastItem(chat(ChatType::publicChannel, {"me", "u"}, {}, "u"), "me"), ChatMenuLastItem::leaveGroup);
  // Being the creator changes nothing in a one-to-one chat: the type is decisive before ownership.
  EXPECT_EQ(chatMenuLastItem(chat(ChatType::p2P, {"me", "u"}, {}, "me"), "me"), ChatMenuLastItem::deleteChat);
  EXPECT_EQ(chatMenuLastItem(chat(ChatType::personal, {"me"}), "me"), ChatMenuLastItem::deleteChat);
}

TEST(LastActivityLine, TypingBeforeOnlineBeforeTheDate) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  // An empty outer optional means nothing is cached; a filled outer one with an empty inner one
  // means it is known that there is no date. The first can show "…" while loading, the second
  // shows "--:--".
  const QDateTime seen(QDate(2026, 3, 10), QTime(9, 5));
  using Cached = std::optional<std::optional<QDateTime>>;
  struct Row {
    bool typing, online;
    Cached cached;
    std::optional<QDateTime> lastSeen;
    bool loading;
    QString text;
  };
  for (const Row& r : {Row{true, true, Cached(seen), seen, false, "typing…"},
                       Row{false, true, Cached(seen), seen, false, "online"},
                       Row{false, false, std::nullopt, std::nullopt, true, "…"},
                       // A cached entry wins over the line's own loading state.
                       Row{false, false, Cached(seen), std::nullopt, true, en.lastActivityToday("09:05")},
                       Row{false, false, Cached(std::optional<QDateTime>()), std::nullopt, false, "--:--"},
                       Row{false, false, std::nullopt, std::nullopt, false, "--:--"},
                       Row{false, false, std::nullopt, seen, false, en.lastActivityToday("09:05")}}) {
    EXPECT_EQ(lastActivityText(en, lastActivityLine(r.typing, r.online, r.cached, r.lastSeen, r.loading), now), r.text);
  }
  EXPECT_EQ(formatLastActivity(en, seen.addDays(-1), now), en.lastActivityYesterday("09:05"));
  // Within the same year the date has no year; a year back, the next case adds it.
  EXPECT_EQ(formatLastActivity(en, seen.addDays(-5), now), en.lastActivityOnDate("05.03", "09:05"));
  EXPECT_EQ(formatLastActivity(en, seen.addYears(-1), now), en.lastActivityOnDate("10.03.2025", "09:05"));
}

TEST(GroupOnlineCount, MembersAreParticipantsCreatorAndSelfOnlineIncludesSelf) {
  ChatFields f;
  f.id = "g";
  f.type = ChatType::privateGroup;
  // Trimming turns " a " into a duplicate of "a" and the blank is dropped; then the creator and
  // the user are added, giving a, b, c, me. "stranger" is online but no member, so it does not
  // count.
  f.participantIds = {" a ", "b", "a", ""};
  f.creator = "c";
  f.onlineParticipantIds = {"b", "stranger"};
  const GroupMembership g = computeGroupMembership(Chat(f), "me");
  EXPECT_EQ(g.members, (QStringList{"a", "b", "c", "me"}));
  EXPECT_EQ(g.online, (QSet<QString>{"b", "me"}));
  // The key comes back sorted, so the order in which people began to type makes no difference.
  EXPECT_EQ(typersFromKey(typersKey({"z", "a"})), (QStringList{"a", "z"}));
  EXPECT_TRUE(typersFromKey(typersKey({})).isEmpty());
}

TEST(Invitation, AppendedAfterALineFeedOrReplacingBlanks) {
  EXPECT_EQ(textWithInvite("", "INV"), "INV");
  EXPECT_EQ(textWithInvite("  \n ", "INV"), "INV");
  // Existing text keeps its own blanks, here two before the line feed.
  EXPECT_EQ(textWithInvite(" hi  ", "INV"), " hi  \nINV");
}

}  // namespace
}  // namespace app
