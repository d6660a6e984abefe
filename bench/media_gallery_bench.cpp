// The media gallery, offscreen (run by hand: build/linux/bin/media_gallery_bench):
// - a gallery of 5,000 pictures opens to its first frame: under 40 ms;
// - paging between pictures held in memory (the 220 ms page animation, each
//   frame painted): 99 % of frames under 8.3 ms.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/media_gallery/media_gallery_screen.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "bench_stats.h"

namespace {

QByteArray jpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  // A QImage made from a size has uninitialised pixels, so the first fill must cover all of it.
  // The second paints the top left quarter, 800 x 600 for a 1600 x 1200 picture.
  p.fillRect(image.rect(), QColor(0x1E, 0x88, 0xE5));
  p.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xE5, 0x39, 0x35));
  // The painter has to let go of the image before it is encoded below.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1280, 800);
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 1280, 800);
  // An empty page at the bottom of the stack, so that each pop() below has a page to return to.
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  kit::ThemeData::install(&window, kit::ThemeData::light());
  window.show();
  // Handles the window's own show and layout events now, so they don't fall into the first timed
  // opening.
  QCoreApplication::processEvents();

  app::test::FakeDownloads downloads;
  testing_support::FakeClock clock;
  const QByteArray picture = jpeg(QSize(1600, 1200));
  QList<app::MediaGalleryItem> items;
  for (int i = 1; i <= 5000; ++i) {
    app::MediaGalleryItem item;
    item.meta = app::test::fileMeta(QStringLiteral("p%1.jpg").arg(i), QStringLiteral("image/jpeg"), i);
    item.messageId = QStringLiteral("m%1").arg(i);
    item.senderName = QStringLiteral("Bo");
    item.caption = QStringLiteral("caption %1").arg(i);
    items.append(item);
    // The key is the same number as the one given to fileMeta. Copies of the QByteArray share one
    // buffer, so 5,000 entries don't need 5,000 times the JPEG's memory.
    downloads.states.insert(i, app::DownloadedFileReady{picture, QStringLiteral("image/jpeg"), std::nullopt, {}, {}});
  }
  app::MediaGalleryPorts ports;
  ports.viewer.downloads = &downloads;
  ports.viewer.clock = &clock;

  std::vector<double> opens;
  for (int run = 0; run < 10; ++run) {
    QElapsedTimer timer;
    timer.start();
    app::MediaGalleryScreen* screen = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* parent) -> QWidget* {
      // Opens in the middle of the list, with neighbours on both sides. The lambda hands the
      // screen out through the captured pointer, which grab() below relies on.
      screen = new app::MediaGalleryScreen(items, 2500, ports, parent);
      return screen;
    }));
    QCoreApplication::processEvents();
    // grab() paints the widget synchronously into a pixmap, so the time ends with a painted frame
    // and not with a paint event still waiting.
    const QPixmap first = screen->grab();
    opens.push_back(double(timer.nsecsElapsed()) / 1e6);
    navigator->pop();
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      // processEvents() doesn't deliver deferred deletes when no event loop is running, so they
      // are sent explicitly. Otherwise the screens of earlier runs would stay alive and weigh on
      // later ones. Several passes also catch deletions that an earlier pass has posted.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::printf("open 5,000 items to the first frame: median %.1f ms, max %.1f ms (target < 40 ms)\n",
              percentile(opens, 0.5), percentile(opens, 1.0));

  app::MediaGalleryScreen* screen = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) -> QWidget* {
    screen = new app::MediaGalleryScreen(items, 0, ports, parent);
    return screen;
  }));
  QCoreApplication::processEvents();
  std::vector<double> frames;
  for (int page = 1; page <= 40; ++page) {
    // Let the shown page decode first (the picture is in memory).
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 2000) {
      // The cast gives null when the page isn't an image page, and the wait then goes on. After 2
      // s the paging starts regardless.
      auto* shown = qobject_cast<app::GalleryImagePage*>(screen->pageView()->pageAt(screen->currentIndex()));
      if (shown && shown->imageView()->hasImage()) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    screen->goToIndex(page);
    // Holds the position of the last painted frame, starting at -1 so that the first turn counts
    // as a new one.
    double painted = -1;
    while (screen->pageView()->animating()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      // A turn of the event loop that didn't move the pages is skipped. Painting the same position
      // again would add samples that are no frame of the animation.
      if (screen->pageView()->position() == painted) continue;
      // One frame: the pages at the new position, painted with the overlays.
      painted = screen->pageView()->position();
      QElapsedTimer frame;
      frame.start();
      // The event handling above is outside this timer, so a sample is the cost of painting one
      // frame.
      const QPixmap shown = screen->grab();
      frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
  }
  // downloads and clock are declared after the window and so are destroyed before it. Popping the
  // screen and sending its deferred delete here lets it go while the objects its ports point to
  // still exist.
  navigator->pop();
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("paging, %zu frames: p50 %.2f ms, p99 %.2f ms, max %.2f ms (target p99 < 8.3 ms)\n", frames.size(),
              percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));
  return 0;
}
