// The chat screen repaints only the areas that change (a build no longer
// repaints the whole window): after each step, what the window shows (its
// backing store, painted by the updates so far) equals a fresh paint of it.
#include <gtest/gtest.h>

#include <QScreen>

#include "chat_acting_fixture.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "state/realtime/realtime_chat_handlers.h"

namespace app::test {
namespace {

class ChatScreenRepaint : public ChatActingTest {
 protected:
  ChatScreenRepaint() { QApplication::setCursorFlashTime(0); }
  ~ChatScreenRepaint() override { QApplication::setCursorFlashTime(1000); }

  void expectShownAsPainted(const char* step) {
    settle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), fresh.size()) << step;
    QRect stale;
    for (int y = 0; y < fresh.height(); ++y)
      for (int x = 0; x < fresh.width(); ++x)
        if (shown.pixel(x, y) != fresh.pixel(x, y)) stale |= QRect(x, y, 1, 1);
    EXPECT_TRUE(stale.isNull()) << step << ": stale pixels in " << stale.width() << "x" << stale.height() << "+"
                                << stale.x() << "+" << stale.y();
  }
};

TEST_F(ChatScreenRepaint, EveryStepShowsWhatAFreshPaintShows) {
  ChatDetailScreen* s = openChat("g");
  expectShownAsPainted("opened");
  // A text selection's tint, then a press on another bubble that clears it.
  const QPoint from = bubbleCentre(s, "x1");
  QTest::mousePress(s->viewport(), Qt::LeftButton, {}, from - QPoint(40, 0));
  QTest::mouseMove(s->viewport(), from + QPoint(40, 0));
  QTest::mouseRelease(s->viewport(), Qt::LeftButton, {}, from + QPoint(40, 0));
  expectShownAsPainted("text selected");
  tap(s, "o2");
  expectShownAsPainted("text selection cleared");
  s->jumps()._flashAnchor("x1", std::chrono::seconds(3));  // paints beyond the bubble's revision
  expectShownAsPainted("a flash");
  advance(std::chrono::seconds(4));
  pumpFrame();
  expectShownAsPainted("the flash ended");
  longPress(s, "o1");  // selection mode: its app bar, bottom bar and the reaction toolbar
  expectShownAsPainted("first long press");
  tap(s, "o2");  // the count in the bar, the second check mark
  expectShownAsPainted("second selected");
  tap(s, "x1");
  expectShownAsPainted("third selected");
  tap(s, "o2");
  expectShownAsPainted("one unselected");
  s->selection().clear();
  settle();
  expectShownAsPainted("selection ended");

  s->search()._applySearchQuery("zebra");  // the search bars and the empty state
  settle();
  expectShownAsPainted("search with no match");
  s->search()._applySearchQuery("own");
  settle();
  expectShownAsPainted("search with matches");
  s->search().exit();
  settle();
  expectShownAsPainted("search left");

  // An older page: the rows it adds show above the chat's few messages.
  QList<ChatMessage> older;
  for (int i = 0; i < 3; ++i)
    older.append(controller->messageFromApi(
        apiMessage(QStringLiteral("p%1").arg(i), "An older one", "u1", kT0 - (180 - i) * 60'000'000LL), "g"));
  runTask(controller->mergeChatMessages("g", older));
  settle();
  expectShownAsPainted("an older page");

  runTask(controller->mergeChatMessages("g", {controller->messageFromApi(apiMessage("x9", "A new one", "u1", kT0), "g")}));
  settle();
  pumpFrame();
  expectShownAsPainted("a new message");
}

// The title's second line repaints only the reach of its old and new text,
// the expand icon its old and new places, the app bar nothing under it.
TEST_F(ChatScreenRepaint, TitleLineChangesShowWhatAFreshPaintShows) {
  openChat("p");
  advance(std::chrono::seconds(10));
  pumpFrame();
  expectShownAsPainted("opened");
  RealtimeChatHandlers realtime({.controller = controller.get(), .clock = clock.get()});
  runTask(realtime.updatePeerOnlineInChats("u1", true));
  expectShownAsPainted("on line");
  realtime.onTyping({"p", "u1"});
  expectShownAsPainted("typing");
  advance(std::chrono::milliseconds(RealtimeChatHandlers::kTypingMs + 100));
  expectShownAsPainted("typing ended");
  runTask(realtime.updatePeerOnlineInChats("u1", false));
  expectShownAsPainted("off line");
}

}  // namespace
}  // namespace app::test
