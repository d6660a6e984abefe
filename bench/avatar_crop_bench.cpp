// The avatar crop screen's two speed figures, offscreen:
// - normalising a 12-megapixel JPEG that ends early (to PNG) on a worker, with
//   the longest pause of the UI thread's event loop meanwhile (a 2 ms timer);
//   target under 400 ms and no stall;
// - dragging the frame on a 1920 x 1080 crop screen of that picture: each
//   frame is one mouse move and the repaint it causes; target 99 % under 8.3 ms.
// Usage: avatar_crop_bench [--runs N]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "ui/avatar_crop/avatar_crop_screen.h"
#include "ui/avatar_crop/avatar_cropper.h"
#include "ui/avatar_crop/avatar_normalize.h"
#include "bench_stats.h"

namespace {

// Encodes a computed pattern that changes from pixel to pixel, so the JPEG has real detail to
// decode and is the same picture on each run. At x = 100, y = 50 the colour is (238, 150, 174):
// 750, 150 and 430, each cut to its low 8 bits.
QByteArray twelveMegapixelJpeg() {
  QImage picture(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    // The cast relies on Format_RGB32, which stores one 32-bit QRgb per pixel.
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 90);
  return out;
}

// The worker converts while this thread runs only an event loop, so a late tick shows that the
// loop was held up. Ticks at 2, 4 and 31 ms give a longest pause of 27 ms.
void normalising(const QByteArray& cut, int run) {
  QElapsedTimer total;
  qint64 lastTick = 0, longestGap = 0;
  QTimer ticker;
  ticker.setInterval(2);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = total.elapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  QFutureWatcher<app::AvatarNormalization> watcher;
  QEventLoop loop;
  // Connected before setFuture, so the end of a quick conversion cannot be missed.
  QObject::connect(&watcher, &QFutureWatcher<app::AvatarNormalization>::finished, &loop, &QEventLoop::quit);
  total.start();
  ticker.start();
  watcher.setFuture(QtConcurrent::run(app::normalizeAvatarBytesForCrop, cut));
  loop.exec();
  const qint64 ms = total.elapsed();
  ticker.stop();
  const app::AvatarNormalization result = watcher.result();
  // A result without bytes prints its PNG size as -1 KB.
  std::printf("run %d: normalised 12 MP truncated JPEG (%lld KB) to PNG (%lld KB) in %lld ms; longest UI-thread pause %lld ms\n",
              run, qlonglong(cut.size() / 1024), qlonglong(result.bytes ? result.bytes->size() / 1024 : -1), qlonglong(ms),
              qlonglong(longestGap));
}

void dragging(const QString& source, int run) {
  QWidget window;
  window.resize(1920, 1080);
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 1920, 1080);
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  window.show();
  // Static, so the clock outlives the screen, which is given a pointer to it.
  static app::RealClock clock;
  app::AvatarCropDeps deps;
  deps.clock = &clock;
  auto* screen = new app::AvatarCropScreen(source, deps);
  navigator->push(new kit::PageRoute([screen](QWidget*) { return screen; }));
  // Waits with events running, since the screen becomes ready only later; after 20 seconds the
  // whole benchmark aborts.
  if (!QTest::qWaitFor([screen] { return screen->cropReady(); }, 20000)) qFatal("the crop never became ready");
  app::AvatarCropper* cropper = screen->cropper();
  QTest::qWait(50);
  QPointF at = cropper->frameOnScreen().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, cropper->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(cropper, &press);
  QList<double> frames;
  for (int i = 0; i < 600; ++i) {
    // A zigzag that keeps the pointer moving on every frame: x goes out 300 px and back three
    // times, y 120 px and back five times, so after 600 moves it is at the starting point again.
    at += QPointF(i % 200 < 100 ? 3 : -3, i % 120 < 60 ? 2 : -2);
    QElapsedTimer frame;
    frame.start();
    // A move reports no button of its own; the held left button in the next argument is what makes
    // it a drag.
    QMouseEvent move(QEvent::MouseMove, at, cropper->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(cropper, &move);
    // The update the move asked for, painted and flushed as the event loop does.
    QCoreApplication::processEvents();
    frames << frame.nsecsElapsed() / 1e6;
  }
  QMouseEvent release(QEvent::MouseButtonRelease, at, cropper->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(cropper, &release);
  const auto under = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms < 8.3; });
  std::printf("run %d: 600 frame drags on 1920x1080: median %.2f ms, p99 %.2f ms, max %.2f ms, %.1f %% under 8.3 ms\n", run,
              median(frames), percentile(frames, 0.99), percentile(frames, 1.0), 100.0 * under / frames.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int runs = 3;
  // Stops one short of the end, so a last --runs without a value is ignored. A value that is not a
  // number becomes 0, and then nothing is measured.
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = QByteArray(argv[i + 1]).toInt();
  const QByteArray jpeg = twelveMegapixelJpeg();
  // Dropping the last 4096 bytes makes the picture end early. Only normalising gets this copy;
  // dragging opens the whole JPEG from the file.
  const QByteArray cut = jpeg.chopped(4096);
  QTemporaryDir temp;
  const QString source = temp.filePath("big.jpg");
  QFile file(source);
  file.open(QIODevice::WriteOnly);
  file.write(jpeg);
  // Closing writes out what is buffered, so the screen finds the complete file.
  file.close();
  for (int run = 1; run <= runs; ++run) normalising(cut, run);
  for (int run = 1; run <= runs; ++run) dragging(source, run);
  return 0;
}
