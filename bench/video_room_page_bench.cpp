// The room page offscreen over a real session on a fake room, 480 × 800:
// laying out a 12-feed room (target under 4 ms) when the twelfth feed arrives
// (the page's update and layout, then until the window has handled it,
// painting included; 300 rounds after 20 for warm-up, the feed leaving again
// between rounds) and when the window is resized (100 rounds; the painted
// figure includes the platform's new backing store), the layout maths alone,
// and the remote video views made when a feed arrives or leaves (one for the
// arrival, none for a departure: the others' views and renderers are kept).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "offscreen_application.h"
#include "ui/video_chat/test/room_page_fixture.h"
#include "ui/video_chat/video_room_layout.h"

namespace {

void line(const char* what, const std::vector<double>& ms, const char* target = "") {
  std::printf("%-48s median=%.4f ms p99=%.4f ms max=%.4f ms%s\n", what, median(ms), percentile(ms, 0.99), percentile(ms, 1.0),
              target);
}

}  // namespace

int main() {
  bench::offscreenApplication();
  testing_support::RoomPageFixture f;
  f.makeSession(true, false);
  const QList<app::RemoteFeedPtr> twelve = f.feeds(12);
  f.setFeeds(twelve.mid(1));
  app::VideoRoomPage* page = f.showPage(QSize(480, 800));

  std::vector<double> arrivals, arrivalLayouts, maths;
  int madeOnArrival = 0, madeOnDeparture = 0;
  for (int i = 0; i < 320; ++i) {
    const int before = page->videoViewsMade();
    QElapsedTimer t;
    t.start();
    f.controller->setFeeds(twelve);
    const double layout = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double painted = t.nsecsElapsed() / 1e6;
    const int afterArrival = page->videoViewsMade();
    t.restart();
    const app::RoomTileLayout tiles = app::roomTileLayout(12, QSizeF(480, 800));
    const double math = t.nsecsElapsed() / 1e6;
    if (tiles.tiles.size() != 12) return 2;
    f.controller->setFeeds(twelve.mid(1));  // the first one leaves
    QApplication::processEvents();
    // Its tile goes as the program's running event loop would delete it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (i >= 20) {
      arrivals.push_back(painted);
      arrivalLayouts.push_back(layout);
      maths.push_back(math);
      madeOnArrival += afterArrival - before;
      madeOnDeparture += page->videoViewsMade() - afterArrival;
    }
  }
  f.setFeeds(twelve);
  std::vector<double> resizes, resizeLayouts;
  for (int i = 0; i < 110; ++i) {
    QElapsedTimer t;
    t.start();
    f.window->resize(i % 2 ? QSize(480, 800) : QSize(520, 760));
    f.nav->setGeometry(QRect(QPoint(0, 0), f.window->size()));
    const double layout = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    if (i >= 10) {
      resizeLayouts.push_back(layout);
      resizes.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  const int rounds = int(arrivals.size());
  line("the twelfth feed arrives: update and layout", arrivalLayouts, " (target < 4 ms)");
  line("  until handled, painted", arrivals);
  line("the window resized: layout", resizeLayouts, " (target < 4 ms)");
  line("  until handled, painted", resizes);
  std::printf("%-48s median=%.5f ms\n", "the layout maths alone", median(maths));
  std::printf("video views made per arrival: %.2f (expected 1), per departure: %.2f (expected 0) over %d rounds\n",
              double(madeOnArrival) / rounds, double(madeOnDeparture) / rounds, rounds);
  return madeOnArrival == rounds && madeOnDeparture == 0 ? 0 : 1;
}
