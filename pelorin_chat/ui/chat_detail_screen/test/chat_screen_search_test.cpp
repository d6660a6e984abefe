// Search in the chat over the real controller with the FakeClock: a chat
// whose whole history is cached ends after one load with "History checked"
// and "Nothing found"; a pause during a page keeps its matches and stops the
// clock, a resume adds to it, a new query resets it; a blank query or a
// cancelled prompt changes nothing; a drag stops the following of the oldest
// match, not the search; back closes search only; a tap on a match closes
// search, re-anchors at the tail and jumps with the flash; the results are
// memoised on the message list's identity; in secret mode the log gives the
// query's length only; right to left the bar and the panel are mirrored.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <utility>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"
#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_search_bars.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "app_ui_kit/time_labels.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPage = 30;

QString searchId(int i) { return minuteId('q', i); }

// The leftmost and rightmost columns of a box of the image that hold a pixel
// other than the box's top-left one; none when the box is blank.
std::optional<std::pair<int, int>> inkColumns(const QImage& image, const QRect& box) {
  const QRgb background = image.pixel(box.topLeft());
  std::optional<std::pair<int, int>> columns;
  for (int x = box.left(); x <= box.right(); ++x) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      if (image.pixel(x, y) == background) continue;
      columns = columns ? std::make_pair(columns->first, x) : std::make_pair(x, x);
      break;
    }
  }
  return columns;
}

// Every 10th message says "needle"; the oldest one alone says "oldest words".
vcapp::ChatMessage searchMessage(int i) {
  return minuteMessage('q', i, i == 0 ? QStringLiteral("The oldest words")
                                      : (i % 10 == 5 ? QStringLiteral("a Needle %1").arg(i) : QStringLiteral("hay %1").arg(i)));
}

class ChatScreenSearch : public ChatScreenTest {
 protected:
  void startWith(int total) {
    serverTotal = total;
    startFromJson(R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
      "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T11:00:00.000Z"}],
      "messages": []})");
    api.GetLastChatMessages.answer = [this](const QString&) {
      QList<vcapp::ChatMessage> page;
      for (int i = std::max(0, serverTotal - kPage); i < serverTotal; ++i) page.append(searchMessage(i));
      return vcapp::GetLastChatMessagesResponse{.list = page};
    };
    api.GetChatMessagesBeforeDate.answer = [this](const QString&, const ApiDateTime& before) {
      ++pagesLoaded;
      if (gated) api.GetChatMessagesBeforeDate.hold();  // the next page waits for the next release
      QList<vcapp::ChatMessage> page;
      for (int i = serverTotal - 1; i >= 0 && page.size() < kPage; --i) {
        if (searchMessage(i).created.microsecondsSinceEpoch() < before.microsecondsSinceEpoch()) page.prepend(searchMessage(i));
      }
      return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
    };
    api.GetChatMessage.answer = [](const QString&, const QString&) { return vcapp::GetChatMessageResponse{}; };
  }
  void openAndSettle() {
    screen = ChatScreenTest::openAndSettle(QStringLiteral("d"));
    pagesLoaded = 0;
  }
  void run(int rounds = 10) { runFrames(rounds); }
  ChatSearch& search() { return screen->search(); }
  ChatSearchPanel& panel() { return *search().panel(); }
  ChatScreenFields& f() { return screen->fields(); }
  QStringList historyLog() {
    appLogger().drain();
    QStringList lines;
    for (const LogEntry& e : appLogger().store().entries()) {
      if (e.message.contains("deepSearch")) lines << e.message;
    }
    return lines;
  }

  // Pages one at a time: each release lets one page through.
  void gate() {
    gated = true;
    api.GetChatMessagesBeforeDate.hold();
  }
  void nextPage() {
    api.GetChatMessagesBeforeDate.release();
    run(2);
  }
  // Applies the query with the pages gated and lets the first page of the deep search through.
  void searchGated(const QString& query) {
    gate();
    search()._applySearchQuery(query);
    run(2);
    nextPage();
  }

  int serverTotal = 0;
  int pagesLoaded = 0;
  bool gated = false;
  ChatDetailScreen* screen = nullptr;
};

TEST_F(ChatScreenSearch, AWhollyCachedHistoryEndsAfterOneLoadWithHistoryCheckedAndNothingFound) {
  startWith(20);  // the tail page holds everything
  openAndSettle();
  search()._applySearchQuery("zebra");
  EXPECT_TRUE(f()._searchMode);
  EXPECT_EQ(screen->listAreaWidget()->emptyText(), "Nothing found yet");
  run(5);
  EXPECT_EQ(pagesLoaded, 1);
  EXPECT_TRUE(f()._reachedOldest);
  EXPECT_FALSE(search().deepSearchRunning());
  EXPECT_EQ(panel().facts().state, SearchPanelState::historyChecked);
  EXPECT_EQ(panel().title(), "History checked");
  EXPECT_EQ(panel().facts().matches, 0);
  EXPECT_EQ(screen->listAreaWidget()->emptyText(), "Nothing found");
  EXPECT_FALSE(f()._loadingOlder);
}

TEST_F(ChatScreenSearch, PauseKeepsThePagesMatchesAndStopsTheClockResumeAddsANewQueryResets) {
  startWith(600);
  openAndSettle();
  searchGated("needle");
  ASSERT_TRUE(search().deepSearchRunning());
  EXPECT_EQ(panel().facts().state, SearchPanelState::running);
  const int before = int(screen->shownMessages().size());
  // A page under way when the pause comes: it still arrives and its matches show.
  const int pagesBeforePause = pagesLoaded + 1;
  panel().tapAt(panel().actionArea().center());  // pause
  EXPECT_FALSE(search().deepSearchRunning());
  EXPECT_EQ(panel().facts().state, SearchPanelState::paused);
  const auto atPause = search().elapsed();
  nextPage();
  run(3);
  EXPECT_GT(int(screen->shownMessages().size()), before);
  EXPECT_EQ(pagesLoaded, pagesBeforePause);  // no further page
  EXPECT_EQ(search().elapsed(), atPause);     // the clock stood still
  EXPECT_EQ(panel().clockText(), kit::formatClockDuration(atPause));
  // Resume: the clock goes on from where it stood.
  panel().tapAt(panel().actionArea().center());
  EXPECT_TRUE(search().deepSearchRunning());
  nextPage();
  EXPECT_GT(search().elapsed(), atPause);
  EXPECT_GT(pagesLoaded, pagesBeforePause);
  // A new query starts at zero.
  search()._applySearchQuery("hay");
  EXPECT_EQ(search().elapsed(), 0ms);
  EXPECT_EQ(search().deepSearchError(), std::nullopt);
  gated = false;
  api.GetChatMessagesBeforeDate.release();
  run(10);
}

TEST_F(ChatScreenSearch, ABlankQueryOrACancelledPromptChangesNothing) {
  startWith(40);
  openAndSettle();
  for (const std::optional<QString>& answer : {std::optional<QString>("   "), std::optional<QString>()}) {
    searchAnswer = answer;
    search().enter();
    run(2);
    EXPECT_FALSE(f()._searchMode);
    EXPECT_TRUE(f()._searchQuery.isEmpty());
    EXPECT_EQ(pagesLoaded, 0);
  }
  EXPECT_EQ(calls.filter("prompt.search").size(), 2);
}

TEST_F(ChatScreenSearch, ADragStopsTheFollowingButNotTheSearch) {
  startWith(900);
  openAndSettle();
  gate();
  search()._applySearchQuery("needle");
  run(2);
  for (int i = 0; i < 4; ++i) nextPage();
  run(3);  // the last scroll to the head (a 220 ms animation, then a jump) comes to rest
  ASSERT_TRUE(search().deepSearchRunning());
  ASSERT_TRUE(search().followingHead());
  // The list follows the oldest match: it stands at the oldest end.
  TimelineViewport& view = *screen->viewport();
  EXPECT_NEAR(view.offset(), view.maxScrollExtent(), 1);
  emit view.scrollStarted(TimelineScrollStart{.drag = true});
  EXPECT_FALSE(search().followingHead());
  EXPECT_TRUE(search().deepSearchRunning());
  view.jumpTo(view.maxScrollExtent() / 2);
  const qreal left = view.offset();
  nextPage();
  nextPage();
  EXPECT_TRUE(search().deepSearchRunning());
  EXPECT_NEAR(view.offset(), left, 1);  // no more scrolls to the head
  gated = false;
  api.GetChatMessagesBeforeDate.release();
  run(10);
}

TEST_F(ChatScreenSearch, TheSearchBarStandsAloneAndTheListStartsRightUnderIt) {
  startWith(40);
  api.GetPinnedChatMessages.answer = [](const QString&) {
    return vcapp::GetPinnedChatMessagesResponse{.list = QList<vcapp::ChatMessage>{searchMessage(3)}};
  };
  openAndSettle();
  run();
  // The normal bar carries the pinned message under it.
  ASSERT_GT(screen->listArea().top(), ChatSearchAppBar::kHeight);
  search()._applySearchQuery("needle");
  pumpFrame();
  EXPECT_EQ(screen->listArea().top(), ChatSearchAppBar::kHeight);
  search()._exitSearchMode();
  pumpFrame();
  EXPECT_GT(screen->listArea().top(), ChatSearchAppBar::kHeight);
}

TEST_F(ChatScreenSearch, RightToLeftTheBarAndThePanelAreMirrored) {
  startWith(600);
  window->setLayoutDirection(Qt::RightToLeft);
  openAndSettle();
  searchGated("needle");
  ASSERT_TRUE(search().deepSearchRunning());
  pumpFrame();

  // The bar: the close button at the right, the query's area to its left
  // with the title at its right end.
  ChatSearchAppBar& bar = *search().appBar();
  const QRectF close = bar.closeArea(), title = bar.titleArea();
  EXPECT_GT(close.left(), bar.width() / 2);
  EXPECT_LE(title.right(), close.left());
  EXPECT_EQ(title.left(), 16);
  const QImage barShot = bar.grab().toImage();
  EXPECT_TRUE(inkColumns(barShot, close.toRect())) << "the close icon is drawn in its area";
  const std::optional<std::pair<int, int>> titleInk = inkColumns(barShot, title.toRect().adjusted(8, 2, -8, -2));
  ASSERT_TRUE(titleInk);
  EXPECT_GT(titleInk->first, title.center().x());
  EXPECT_GE(titleInk->second, title.right() - 12 - 3);

  // The panel: close at the right, the action at the left; each row's label
  // at the right and its value at the left.
  ChatSearchPanel& p = panel();
  EXPECT_GT(p.closeArea().left(), p.width() / 2);
  EXPECT_LT(p.actionArea().right(), p.width() / 2);
  const QImage panelShot = p.grab().toImage();
  const int matchesRow = ChatSearchPanel::kHeaderHeight + ChatSearchPanel::kRowHeight + 1;
  const std::optional<std::pair<int, int>> value =
      inkColumns(panelShot, QRect(0, matchesRow, p.width() / 2, ChatSearchPanel::kRowHeight));
  const std::optional<std::pair<int, int>> label =
      inkColumns(panelShot, QRect(p.width() / 2, matchesRow, p.width() / 2, ChatSearchPanel::kRowHeight));
  ASSERT_TRUE(value && label);
  EXPECT_LE(value->first, 16 + 2);
  EXPECT_LT(value->second, 16 + 40) << "only the count at the left";
  EXPECT_GE(label->second, p.width() - 16 - 3);

  // Clicks land where the areas are drawn: the action pauses, close leaves search.
  QTest::mouseClick(&p, Qt::LeftButton, {}, p.actionArea().center().toPoint());
  EXPECT_FALSE(search().deepSearchRunning());
  EXPECT_EQ(p.facts().state, SearchPanelState::paused);
  // Back left to right while open: close at the left again.
  window->setLayoutDirection(Qt::LeftToRight);
  EXPECT_LT(bar.closeArea().right(), bar.width() / 2);
  EXPECT_GT(p.actionArea().left(), p.width() / 2);
  window->setLayoutDirection(Qt::RightToLeft);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.closeArea().center().toPoint());
  EXPECT_FALSE(f()._searchMode);
  gated = false;
  api.GetChatMessagesBeforeDate.release();
  run(10);
}

TEST_F(ChatScreenSearch, BackClosesSearchOnlyAndEscToo) {
  startWith(40);
  openAndSettle();
  search()._applySearchQuery("needle");
  pumpFrame();
  EXPECT_FALSE(navigator->maybePop());
  pumpFrame();
  EXPECT_FALSE(f()._searchMode);
  EXPECT_EQ(navigator->current(), kit::Route::of(screen));
  search()._applySearchQuery("needle");
  EXPECT_TRUE(screen->_handleGlobalEsc());
  EXPECT_FALSE(f()._searchMode);
  EXPECT_TRUE(navigator->maybePop());  // no longer blocked
}

TEST_F(ChatScreenSearch, ATapOnAMatchClosesSearchReanchorsAndJumpsWithTheFlash) {
  startWith(300);
  openAndSettle();
  search()._applySearchQuery("oldest words");
  run(30);
  ASSERT_TRUE(f()._reachedOldest);
  ASSERT_EQ(screen->shownMessages().size(), 1);
  const ChatMessage match = screen->shownMessages().first();
  EXPECT_EQ(match->id, searchId(0));
  // A click on its bubble.
  run(3);
  const std::optional<QString> key = screen->timeline().bubbleKeyOf(match->id);
  ASSERT_TRUE(key);
  const std::optional<QRectF> rect = screen->viewport()->rowRect(*key);
  const auto [row, layout] = screen->viewport()->builtRow(*key);
  ASSERT_TRUE(rect && layout);
  QTest::mouseClick(screen->viewport(), Qt::LeftButton, {},
                    (rect->topLeft() + bubbleGeometry(*layout).bubble.center()).toPoint());
  EXPECT_FALSE(f()._searchMode);
  run(10);
  EXPECT_EQ(f()._lastJumpTargetId, searchId(0));
  EXPECT_EQ(f()._flashMessageId, searchId(0));
  EXPECT_NE(screen->jumps().visibilityOf(searchId(0)), BubbleVisibility::none);
  EXPECT_EQ(screen->mode(), ChatScreenMode::normal);
}

TEST_F(ChatScreenSearch, TheResultsAreMemoisedOnTheMessageListsIdentity) {
  startWith(40);
  openAndSettle();
  search()._applySearchQuery("needle");
  const int computed = search().memoComputations();
  screen->rebuild();
  screen->rebuild();
  EXPECT_EQ(search().memoComputations(), computed);  // same list, query and flag
  // A new message list (a page merged) computes again.
  run(5);
  EXPECT_GT(search().memoComputations(), computed);
}

TEST_F(ChatScreenSearch, InSecretModeTheLogGivesTheQuerysLengthNeverTheQuery) {
  struct Case {
    bool secret;
    QString expected;
  };
  for (const Case& c : {Case{false, "query=\"needle\""}, Case{true, "queryLength=6"}}) {
    SCOPED_TRACE(c.secret);
    startWith(40);
    if (c.secret) runTask(controller->setChatHvEncryption("d", true));
    openAndSettle();
    search()._applySearchQuery("needle");
    run(3);
    const QStringList lines = historyLog().filter("deepSearch start chatId=d");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(c.expected)) << lines.last().toStdString();
    if (c.secret) {
      EXPECT_FALSE(lines.last().contains("needle"));
    }
    closeTop();
  }
}

}  // namespace
}  // namespace app::test
