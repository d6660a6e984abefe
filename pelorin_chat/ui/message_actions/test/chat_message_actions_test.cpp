// The message menu until the real one exists: the filled slots in the
// record's order with their labels and hints, the chosen one run once; the
// one-line file card's text.
#include <gtest/gtest.h>

#include "chat_screen_harness.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_actions/chat_message_actions.h"

namespace app {
namespace {

// Notes its run in the caller's list, which has to outlive the coroutine, and reports success.
QCoro::Task<bool> deleted(QStringList* ran) {
  *ran << "delete";
  co_return true;
}

// The slots are filled in a different order from the expected one, so the entries can't simply
// follow the assignments. Star and print are filled but not run, which shows that running one id
// leaves the others alone.
TEST(ChatMessageActionsMenu, FilledSlotsInOrderWithDesktopHintsAndTheChosenOneRuns) {
  test::ensureWidgetsApp();
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  QStringList ran;
  ChatMessageActions a;
  a.print = [&ran] { ran << "print"; };
  a.reply = [&ran] { ran << "reply"; };
  a.deleteMessage = [&ran] { return deleted(&ran); };
  a.toggleStar = [&ran] { ran << "star"; };
  a.starred = true;
  a.desktop = true;
  QStringList labels, ids;
  for (const ChatMessageActionEntry& e : chatMessageActionEntries(a, en)) {
    labels << e.label;
    ids << e.id;
  }
  EXPECT_EQ(ids, (QStringList{"reply", "delete", "toggleStar", "print"}));
  EXPECT_EQ(labels, (QStringList{"Reply", "Delete (Del)", en.removeFromStarred(), en.print() + " (Ctrl+P)"}));
  EXPECT_TRUE(chatMessageActionEntries(a, en)[1].danger);
  a.desktop = false;
  // Without the desktop flag the same entry loses its shortcut hint.
  EXPECT_EQ(chatMessageActionEntries(a, en).last().label, en.print());

  EXPECT_TRUE(runChatMessageAction(a, "reply"));
  EXPECT_TRUE(runChatMessageAction(a, "delete"));
  EXPECT_FALSE(runChatMessageAction(a, "forward"));  // an empty slot
  // The delete slot is a coroutine, so pending events are handled before the list is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (QStringList{"reply", "delete"}));
  EXPECT_EQ(showChatMessageActionsSheet(nullptr, ChatMessageActions{}), nullptr);  // nothing to offer
}

TEST(FileCardLine, NameAndSize) {
  struct Row {
    qint64 bytes;
    const char* text;
  };
  // 1023 and 1024 lie on both sides of the step from bytes to KB. 1258291 is just under 1.2 times
  // 1048576 and rounds to 1.2 MB.
  for (const Row& r : {Row{0, "0 B"}, Row{1023, "1023 B"}, Row{1024, "1.0 KB"}, Row{15 * 1024, "15 KB"},
                       Row{1258291, "1.2 MB"}, Row{3LL * 1024 * 1024 * 1024, "3.0 GB"}}) {
    EXPECT_EQ(formatFileSize(r.bytes), r.text) << r.bytes;
  }
  test::ensureWidgetsApp();
  FileMessageMeta meta;
  meta.filename = "report.pdf";
  meta.filesize = 1258291;
  EXPECT_EQ(FileCardLine(meta).lineText(), "report.pdf · 1.2 MB");
}

}  // namespace
}  // namespace app
