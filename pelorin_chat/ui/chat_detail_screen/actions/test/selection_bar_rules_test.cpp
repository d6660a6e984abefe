// The selection bars' decisions without widgets: the actions a selection
// offers, the bottom bar's slots and the text of copying several messages.
#include <gtest/gtest.h>

#include "ui/chat_detail_screen/actions/selection_bar_rules.h"

namespace app {
namespace {

using K = SelectionActionKind;
using T = SelectionBarSlots::Trailing;

// A message with meta becomes a file message, one without has no type. An own message has an empty
// sender name, so the copy test has to take its label from isMe.
ChatMessage message(const char* id, QString text, bool own = false, std::optional<QString> meta = std::nullopt,
                    bool starred = false, qint64 minute = 0) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = "c";
  f.text = std::move(text);
  f.isMe = own;
  f.userId = own ? "me" : "u1";
  f.senderName = own ? "" : "Uma";
  f.meta = std::move(meta);
  f.type = f.meta ? std::optional<QString>("file") : std::nullopt;
  f.starred = starred;
  // The clock time is read as local and turned into UTC, so the copied text shows 09:01 for minute
  // 1 in whatever time zone the test runs.
  f.sentAt = DateTime::utc(QDateTime(QDate(2026, 1, 15), QTime(9, int(minute)), Qt::LocalTime).toMSecsSinceEpoch() * 1000);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}
const QString kImage = R"({"uploadId": 5, "contentType": "image/png", "filename": "a.png"})";

TEST(SelectionBarRules, TheActionsOfASelection) {
  struct Row {
    const char* name;
    QList<ChatMessage> selected;
    SelectionActionFacts facts;
    QList<K> actions;
    bool copyIsText;
  };
  // A blank text is no text: the first image offers copyImage without copy, the captioned one
  // both. Edit needs a single own message, so the last row lacks it although both messages are the
  // account's.
  const Row rows[] = {
      {"one image without text", {message("a", " ", true, kImage)}, {.allOwn = true}, {K::copyImage, K::star, K::edit}, true},
      {"one image with a caption", {message("a", "look", false, kImage)}, {}, {K::copy, K::copyImage, K::star}, true},
      {"one own text, printable", {message("a", "hi", true)}, {.allOwn = true, .anyPrintable = true},
       {K::copy, K::print, K::star, K::edit}, false},
      {"two messages", {message("a", "x", true), message("b", "y", true)}, {.allOwn = true, .anyPrintable = true},
       {K::copy, K::print, K::star}, false},
  };
  for (const Row& r : rows) {
    const SelectionActionPlan plan = selectionActionsFor(r.selected, r.facts);
    EXPECT_EQ(plan.actions, r.actions) << r.name;
    EXPECT_EQ(plan.copyIsText, r.copyIsText) << r.name;
  }
  // One message without a star is enough to make allStarred false.
  EXPECT_TRUE(selectionActionsFor({message("a", "x", false, {}, true), message("b", "y", false, {}, true)}, {}).allStarred);
  EXPECT_FALSE(selectionActionsFor({message("a", "x", false, {}, true), message("b", "y")}, {}).allStarred);
}

TEST(SelectionBarRules, SlotArithmetic) {
  struct Row {
    const char* name;
    int actions;
    bool single, deleteEntry;
    int inBar;
    bool overflow, deleteInSecondary;
    T trailing;
  };
  // With several selected, three entries fit. Three actions and a delete entry are four, so copy
  // stays and the rest moves to the overflow; two actions and delete are three, so delete takes
  // the trailing place. A single selection puts nothing in the bar, even with two actions.
  const Row rows[] = {
      {"one selected: everything in the overflow", 3, true, true, 0, true, true, T::overflow},
      {"one selected, no delete", 2, true, false, 0, true, false, T::overflow},
      {"several, no delete: all three in the bar", 3, false, false, 3, false, false, T::none},
      {"several with delete: copy in the bar, the rest in the overflow", 3, false, true, 1, true, true, T::overflow},
      {"several with delete, nothing printable", 2, false, true, 2, false, false, T::deleteEntry},
  };
  for (const Row& r : rows) {
    const SelectionBarSlots s = selectionBarSlots(r.actions, r.single, r.deleteEntry);
    EXPECT_EQ(s.inBar, r.inBar) << r.name;
    EXPECT_EQ(s.overflowEntry, r.overflow) << r.name;
    EXPECT_EQ(s.deleteInSecondary, r.deleteInSecondary) << r.name;
    EXPECT_EQ(s.trailing, r.trailing) << r.name;
  }
}

TEST(SelectionBarRules, CopyingSeveralMessagesLabelsEachBlockAndOneMessageIsItsTextAlone) {
  const auto shown = [](const ChatMessage& m) { return m->text; };
  const auto label = [](const ChatMessage& m) { return m->isMe ? QString("Me") : m->senderName; };
  const auto summary = [](const ChatMessage&) { return QString("Photo"); };
  ChatMessageFields deleted;
  deleted.id = "d";
  deleted.chatId = "c";
  deleted.text = "gone";
  deleted.status = ChatMessageStatus::deleted;
  // Out of time order on purpose of the check: minute 2 stands before minute 1 and must come out
  // after it. The deleted message must vanish, and the last has a blank text, so its block carries
  // the summary.
  const QList<ChatMessage> three = {message("b", "second", true, {}, false, 2), message("a", "first", false, {}, false, 1),
                                    ChatMessage(deleted), message("c", " ", true, kImage, false, 3)};
  EXPECT_EQ(copiedSelectionText(three, shown, label, summary),
            "Uma, 15.01.2026 09:01:\nfirst\n\nMe, 15.01.2026 09:02:\nsecond\n\nMe, 15.01.2026 09:03:\nPhoto");
  // A single message is copied without name and time.
  EXPECT_EQ(copiedSelectionText({message("a", "only")}, shown, label, summary), "only");
}

}  // namespace
}  // namespace app
