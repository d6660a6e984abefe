// The build of the chat screen over the real controller: a chat not in the
// state yet, a seen chat that disappears, the share cases at opening, the
// modes and the new tail with its tail scan.
#include <gtest/gtest.h>

#include "chat_screen_fixture.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/frame_scheduler.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>

namespace app::test {
namespace {

using namespace std::chrono_literals;

// Each test starts from the same document of chats, loaded in the constructor before a screen is
// opened.
class ChatScreenBuild : public ChatScreenTest {
 protected:
  ChatScreenBuild() { startFromJson(kChatsDocument); }
  // Asks whether the widget is hidden relative to its parent, so the answer does not depend on the
  // window being on screen. Null counts as not visible, which lets child() pass on a name it did
  // not find.
  static bool visible(QWidget* w) { return w && w->isVisibleTo(w->parentWidget()); }
  static QWidget* child(QWidget* screen, const char* name) { return screen->findChild<QWidget*>(name); }
};

TEST_F(ChatScreenBuild, AChatNotInTheStateShowsTheComposerAndLoadingThenClosesOnceSeenAndGone) {
  // An id the state does not know must not close the screen, as the chat may still arrive.
  ChatDetailScreen* screen = open("later");
  EXPECT_EQ(screen->mode(), ChatScreenMode::normal);
  EXPECT_TRUE(visible(screen->composer()));
  EXPECT_EQ(screen->listAreaWidget()->emptyText(), "Loading messages…");
  pumpFrame();
  // The two routes are the chat and the one below it.
  EXPECT_EQ(navigator->routes().size(), 2);  // not closed

  // The chat arrives while its screen is open. From here on it counts as seen, which is what makes
  // its later removal close the screen.
  loadChats({chatInfo("later", ChatType::p2P, {"me", "u9"}, 0, std::nullopt, "Vera")});
  EXPECT_EQ(screen->appBar()->titleText(), "Vera");
  EXPECT_EQ(screen->listAreaWidget()->emptyText(), "No messages yet");  // the first load had finished

  runTask(controller->removeChatsLocal({"later"}));
  // The removal alone pops nothing: the route goes with the next frame, hence the same check
  // before and after pumpFrame().
  EXPECT_EQ(navigator->routes().size(), 2);  // after the frame
  pumpFrame();
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(ChatScreenBuild, TheMessagesShowOldestFirstWithTheUnreadDividerAboveTheUnreadOnes) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  QStringList ids;
  for (const ChatMessage& m : screen->shownMessages()) ids << m->id;
  EXPECT_EQ(ids, (QStringList{"m1", "m2", "m3"}));
  EXPECT_EQ(screen->listAreaWidget()->emptyState(), ChatEmptyState::none);
  // Two were unread at opening but only m3 is unread in the cache: the divider stands above it.
  EXPECT_EQ(screen->timeline().unreadAnchorId(), QString("m3"));
}

TEST_F(ChatScreenBuild, AnOwnMessageSentHereRemovesTheUnreadDivider) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  // Makes sure there is a divider to remove, or the checks for its absence below would prove
  // nothing.
  ASSERT_TRUE(screen->timeline().items().indexOfKey.contains(TimelineItemBuilder::kUnreadDividerKey));
  // Called directly, without sending anything. The anchor and the timeline's items are both
  // updated at once, with no frame in between.
  screen->ownMessageAdded();
  EXPECT_FALSE(screen->timeline().unreadAnchorId().has_value());
  EXPECT_FALSE(screen->timeline().items().indexOfKey.contains(TimelineItemBuilder::kUnreadDividerKey));
  // A later build keeps it gone.
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage("m4", "ok", "u1", kT0), "c1")}));
  // "m4" comes from the other user and would be a candidate for a new divider, but the own message
  // has ruled that out for this screen.
  EXPECT_FALSE(screen->timeline().items().indexOfKey.contains(TimelineItemBuilder::kUnreadDividerKey));
}

TEST_F(ChatScreenBuild, AShareSetsTheShareOnlyWithAFileOrSeveralRecipientsAndItsTextGoesToTheComposer) {
  struct Row {
    const char* name;
    ShareSource share;
    bool shareSet;
  };
  const QList<Row> rows = {
      {"one file", ShareSource{{SharedFile{"/tmp/a.png", "image", "image/png"}}, {"c1"}, "  look  "}, true},
      {"text, one recipient", ShareSource{{}, {"c1"}, " only text "}, false},
      {"text, two recipients", ShareSource{{}, {"c1", "c2"}, "to both"}, true},
  };
  // The expected drafts, matched to the rows by index. Outer blanks are trimmed, "  look  "
  // becoming "look", and the text reaches the composer whether or not the share itself is kept.
  const QStringList drafts = {"look", "only text", "to both"};
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    ChatDetailScreen* screen = open("c1", std::nullopt, rows[i].share);
    pumpFrame();
    // A file keeps the share even for one recipient; bare text keeps it only for several. Text for
    // this chat alone is fully covered by the draft.
    EXPECT_EQ(screen->fields()._shareSource.has_value(), rows[i].shareSet);
    EXPECT_EQ(screen->fields()._pendingDraft.text, drafts[i]);
    EXPECT_EQ(child(screen->composer(), "PlainComposerInput")->property("text").toString(), drafts[i]);
    // Closes the screen so that the next row opens a fresh one with its own share.
    closeTop();
  }
}

TEST_F(ChatScreenBuild, ModesDecideTheAppBarBottomAreaAndFloatingButtons) {
  struct Row {
    const char* chat;
    bool search, select;
    ChatScreenMode mode;
    const char* bottom;
  };
  // The rows also fix the precedence: selection wins over read-only, and search wins over
  // selection when both are on.
  const QList<Row> rows = {
      {"c1", false, false, ChatScreenMode::normal, "ChatBottomInput"},
      {"ro", false, false, ChatScreenMode::readOnly, "ChatReadOnlySpace"},
      {"ro", false, true, ChatScreenMode::selection, "ChatSelectionBottomBar"},
      {"c1", true, true, ChatScreenMode::search, "ChatSearchBottomBar"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(chatScreenModeName(r.mode));
    ChatDetailScreen* screen = open(r.chat);
    pumpFrame();
    // Selection comes before search, so the last row enters search with a message already
    // selected.
    if (r.select) screen->selection().toggle(screen->shownMessages().first()->id);
    if (r.search) screen->search().enter();
    EXPECT_EQ(screen->mode(), r.mode);
    const bool searching = r.mode == ChatScreenMode::search;
    if (!searching) {
      // A read-only chat keeps the normal app bar; only its bottom area differs.
      EXPECT_EQ(screen->appBar()->shownMode(), r.mode == ChatScreenMode::readOnly ? ChatScreenMode::normal : r.mode);
    }
    EXPECT_EQ(visible(screen->appBar()), !searching);
    EXPECT_EQ(visible(child(screen, "ChatSearchAppBar")), searching);
    // Goes through all four bottom widgets, so a leftover from another mode fails as well as a
    // missing one.
    for (const char* name : {"ChatBottomInput", "ChatReadOnlySpace", "ChatSelectionBottomBar", "ChatSearchBottomBar"}) {
      EXPECT_EQ(visible(child(screen, name)), QString(name) == r.bottom) << name;
    }
    // The read-only widget counts as visible yet takes no height, so the list reaches down to the
    // edge.
    EXPECT_EQ(screen->bottomArea()->height(), r.mode == ChatScreenMode::readOnly ? 0 : child(screen, r.bottom)->height());
    closeTop();
  }
}

TEST_F(ChatScreenBuild, SearchFiltersOnlyWithAQueryAndShowsNothingFound) {
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  screen->search()._applySearchQuery("NEWS");
  ASSERT_EQ(screen->shownMessages().size(), 1);
  EXPECT_EQ(screen->shownMessages().first()->id, "m3");
  // Replaces the former query rather than narrowing it, and matches no message.
  screen->search()._applySearchQuery("zzz");
  // The deep search finds the whole history cached: the result is final.
  for (int i = 0; i < 4; ++i) pumpFrame();
  advance(std::chrono::milliseconds(100));
  pumpFrame();
  // An empty result may be called final only once the oldest message has been reached; until then
  // older history could still hold a match.
  EXPECT_TRUE(screen->fields()._reachedOldest);
  EXPECT_EQ(screen->listAreaWidget()->emptyText(), "Nothing found");
}

TEST_F(ChatScreenBuild, ANewIncomingTailJoinsTheUnreadBlockAndIsScanned250msAfterTheFrame) {
  ChatDetailScreen* screen = open("c1");
  // The first load and the scans its frames ask for are over first (later on a busy machine).
  ASSERT_TRUE(settleUntil([&] {
    pumpFrame();
    return screen->fields()._initialLoadDone;
  }));
  // Lets the opening pause pass and a scan still due run out, so the count taken below changes
  // only through the new message.
  advance(2000ms);  // past the opening pause of read marks
  pumpFrame();
  advance(250ms);
  ASSERT_FALSE(screen->readMarks().tailScanPending());
  const int scans = screen->readMarks().scans();

  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage("m4", "Are you there?", "u1", kT0 + 60 * kSecond), "c1")}));
  // The message joins the block during the merge, before a frame is pumped; the scan waits for
  // that frame.
  EXPECT_TRUE(screen->fields()._unreadBlockIds.contains("m4"));
  pumpFrame();
  EXPECT_TRUE(screen->readMarks().tailScanPending());
  // The delay is pinned from both sides: nothing at 249 ms, exactly one more scan at 250 ms,
  // counted from the frame and not from the merge.
  advance(249ms);
  EXPECT_EQ(screen->readMarks().scans(), scans);
  advance(1ms);
  EXPECT_EQ(screen->readMarks().scans(), scans + 1);

  // An own new tail does not join the block.
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage("m5", "Yes", "me", kT0 + 61 * kSecond), "c1")}));
  EXPECT_FALSE(screen->fields()._unreadBlockIds.contains("m5"));
  // The own message still becomes the known tail, though it stays out of the unread block.
  EXPECT_EQ(screen->fields()._lastTailMessageId, QString("m5"));
}

TEST_F(ChatScreenBuild, AReadEchoMakesOnlyItsMessagesRowAgain) {
  ChatDetailScreen* screen = open("c1");
  for (int i = 0; i < 4; ++i) pumpFrame();
  TimelineViewport& view = *screen->viewport();
  const QString m1 = TimelineItemBuilder::bubbleKeyFor(screen->shownMessages().first());
  const QString m3 = TimelineItemBuilder::bubbleKeyFor(screen->shownMessages().last());
  // Both rows must exist already, or a row built for the first time would be mistaken for one made
  // again.
  ASSERT_TRUE(view.isBuilt(m1) && view.isBuilt(m3));
  // Keeping the pointer lets the end of the test show that the very same row object survived, not
  // an equal copy.
  const TimelineRow* m1Row = view.builtRow(m1).first;
  const qint64 made = view.rowsCreated();
  // Looks the item up by key at each call, so a call after the echo reads the current item and not
  // one kept from before.
  const auto item = [&](const QString& key) { return screen->timeline().items().items.at(screen->timeline().items().indexOfKey.value(key)); };
  // An unread message is watched for coming into view; once it is read there is nothing left to
  // watch for, and the watch becomes none.
  ASSERT_EQ(item(m3).watch, TimelineItemWatch::readVisibility);

  runTask(controller->applyMessageStateChanged("c1", "m3", ChatMessageState::read));
  EXPECT_EQ((*item(m3).message)->state, ChatMessageState::read);
  EXPECT_EQ(item(m3).watch, TimelineItemWatch::none);
  EXPECT_EQ(screen->shownMessages().last()->state, ChatMessageState::read);
  EXPECT_EQ(view.rowsCreated(), made + 1);  // m3's row alone
  EXPECT_EQ(view.builtRow(m1).first, m1Row);
  // The same echo again changes nothing.
  const int builds = screen->builds();
  runTask(controller->applyMessageStateChanged("c1", "m3", ChatMessageState::read));
  // The state already was read, so a repeated echo must not cause even a build.
  EXPECT_EQ(screen->builds(), builds);
}

TEST_F(ChatScreenBuild, AnotherChatsChangeNeitherRebuildsNorRepaintsThisScreen) {
  // The composer's caret does not blink: its repaints would count as frames
  // while the merge's save is written (long on a busy disk).
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  // The flash time belongs to the whole application, so the guard puts it back for the tests that
  // follow, however this one ends.
  const auto restoreFlash = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
  ChatDetailScreen* screen = open("c1");
  // The opening's frames, loads and settles come to rest first.
  for (int i = 0; i < 4; ++i) pumpFrame();
  advance(4s);
  pumpFrame();
  // Two separate counters: a build remakes the screen's content, while a frame may be a mere
  // repaint. Another chat's change must raise neither.
  const int builds = screen->builds();
  const int frames = screen->frames().frames();
  runTask(controller->mergeChatMessages("c2", {controller->messageFromApi(apiMessage("g1", "Hi all", "u2", kT0), "c2")}));
  settle();  // the event loop turns: a repaint asked for would happen here
  EXPECT_EQ(screen->builds(), builds);
  EXPECT_EQ(screen->frames().frames(), frames);
  // This chat's change does.
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage("m9", "Hi", "u1", kT0), "c1")}));
  // The counterpart that gives the equalities above their weight: the build counter does move when
  // the change concerns this chat.
  EXPECT_GT(screen->builds(), builds);
}

}  // namespace
}  // namespace app::test
