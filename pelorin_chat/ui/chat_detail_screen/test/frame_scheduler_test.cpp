// Frames of the chat screen's scheduler in a shown window, without grabs:
// a frame request repaints one pixel of the host, a frame comes even when an
// opaque child covers that pixel, and a hidden host counts no frames.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>

#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/frame_scheduler.h"

namespace app::test {
namespace {

class PaintedHost : public QWidget {
 public:
  using QWidget::QWidget;
  QRegion painted;

 protected:
  void paintEvent(QPaintEvent* event) override { painted += event->region(); }
};

void turnLoop() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

TEST(FrameScheduler, ARequestRepaintsOnePixelAndItsFrameComesUnderAnOpaqueCoverButNotWhileHidden) {
  ensureWidgetsApp();
  QWidget window;
  window.resize(300, 200);
  auto* host = new PaintedHost(&window);
  host->setGeometry(0, 0, 300, 200);
  window.show();
  turnLoop();
  FrameScheduler frames(host);
  frames.frameArea = [] { return QRect(10, 20, 200, 100); };

  host->painted = {};
  int ran = 0;
  frames.afterNextFrame([&] { ++ran; });
  turnLoop();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(host->painted, QRegion(10, 20, 1, 1));

  // An opaque child over the frame area: the host is not painted, the window's frame still comes.
  auto* cover = new QWidget(host);
  cover->setAttribute(Qt::WA_OpaquePaintEvent);
  cover->setGeometry(host->rect());
  cover->show();
  turnLoop();
  host->painted = {};
  frames.afterNextFrame([&] { ++ran; });
  turnLoop();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(host->painted.isEmpty());

  // Hidden: the window's frames are not the host's.
  host->hide();
  const int before = frames.frames();
  frames.afterNextFrame([&] { ++ran; });
  window.update();
  turnLoop();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(frames.frames(), before);
  host->show();
  frames.requestFrame();
  turnLoop();
  EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace app::test
