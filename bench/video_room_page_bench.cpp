// The room page offscreen over a real session on a fake room: laying out a
// 12-feed room (the notification of the twelfth feed, then a window resize:
// the page's update and layout, target under 4 ms; and each until the window
// has handled it, painting included; 300 rounds after 20 for warm-up), the
// layout maths alone, and the remote
// video views made when a feed arrives or leaves (one for the arrival, none
// for a departure: the others' views and renderers are kept).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "offscreen_application.h"
#include "ui/video_chat/test/room_page_fixture.h"
#include "ui/video_chat/video_room_layout.h"

int main() {
  bench::offscreenApplication();
  testing_support::RoomPageFixture f;
  f.makeSession(true, false);
  const QList<app::RemoteFeedPtr> twelve = f.feeds(12);
  f.setFeeds(twelve.mid(0, 11));
  app::VideoRoomPage* page = f.showPage(QSize(480, 800));

  std::vector<double> arrivals, arrivalLayouts, resizes, resizeLayouts, maths;
  int madeOnArrival = 0, madeOnDeparture = 0;
  for (int i = 0; i < 320; ++i) {
    const int before = page->videoViewsMade();
    QElapsedTimer t;
    t.start();
    f.controller->setFeeds(twelve);
    const double arrivalLayout = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double arrival = t.nsecsElapsed() / 1e6;
    const int afterArrival = page->videoViewsMade();
    t.restart();
    f.window->resize(i % 2 ? QSize(480, 800) : QSize(520, 760));
    f.nav->setGeometry(QRect(QPoint(0, 0), f.window->size()));
    const double resizeLayout = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double resize = t.nsecsElapsed() / 1e6;
    t.restart();
    const app::RoomTileLayout layout = app::roomTileLayout(12, QSizeF(480, 800));
    const double math = t.nsecsElapsed() / 1e6;
    if (layout.tiles.size() != 12) return 2;
    f.controller->setFeeds(twelve.mid(1));  // the first one leaves
    QApplication::processEvents();
    if (i >= 20) {
      arrivals.push_back(arrival);
      arrivalLayouts.push_back(arrivalLayout);
      resizes.push_back(resize);
      resizeLayouts.push_back(resizeLayout);
      maths.push_back(math);
      madeOnArrival += afterArrival - before;
      madeOnDeparture += page->videoViewsMade() - afterArrival;
    }
  }
  const int rounds = int(arrivals.size());
  std::printf("%-46s median=%.4f ms p99=%.4f ms max=%.4f ms \n", "12-feed room: the twelfth feed arrives, painted",
              median(arrivals), percentile(arrivals, 0.99), percentile(arrivals, 1.0));
  std::printf("%-46s median=%.4f ms p99=%.4f ms max=%.4f ms \n", "12-feed room: the window resized, painted",
              median(resizes), percentile(resizes, 0.99), percentile(resizes, 1.0));
  std::printf("%-46s median=%.4f ms p99=%.4f ms\n", "  its update and layout (target < 4 ms)", median(arrivalLayouts),
              percentile(arrivalLayouts, 0.99));
  std::printf("%-46s median=%.4f ms p99=%.4f ms\n", "  its layout (target < 4 ms)", median(resizeLayouts),
              percentile(resizeLayouts, 0.99));
  std::printf("%-46s median=%.5f ms\n", "the layout maths alone", median(maths));
  std::printf("video views made per arrival: %.2f (expected 1), per departure: %.2f (expected 0) over %d rounds\n",
              double(madeOnArrival) / rounds, double(madeOnDeparture) / rounds, rounds);
  return madeOnArrival == rounds && madeOnDeparture == 0 ? 0 : 1;
}
