// The full-screen viewers, offscreen (run by hand: build/linux/bin/media_viewers_bench):
// - a 24-megapixel JPEG held in memory: from its ready state to the first
//   frame that shows it; under 150 ms;
// - zooming and panning that picture: 99 % of frames under 8.3 ms;
// - a 1080p H.264 file on the real player: from its ready state to the first
//   video frame on screen; under 400 ms.
// For the video part, run it with PULSE_SERVER set (the media tests'
// PulseAudio fixture), or audio output falls back to none.
// The first video of the process is measured as the program meets it: the
// playback back end is warmed on a worker when a chat opens, so by default the
// warm-up starts with the bench and has ended (the pictures run meanwhile)
// before the first video opens. "--warm-now" opens the first video as soon
// as the warm-up has started (a tap right after a chat opened); "--no-warm"
// leaves it out (the first video then loads the back end itself).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/qt_media_player.h"
#include "services/media/player/video_view.h"
#include "testing/fake_clock.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/media_viewers/fullscreen_image_screen.h"
#include "ui/media_viewers/fullscreen_video_screen.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "bench_stats.h"

namespace {

bool ffmpeg(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
  return process.waitForFinished(120'000) && process.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Window {
  QWidget window;
  kit::Navigator* navigator;
  Window() {
    window.resize(1280, 800);
    navigator = new kit::Navigator(&window);
    navigator->setGeometry(0, 0, 1280, 800);
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.show();
    QCoreApplication::processEvents();
  }
};

template <typename Done>
bool spinUntil(Done done, int timeoutMs = 10'000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void benchPicture(const QByteArray& jpeg) {
  std::vector<double> firstFrames;
  std::vector<double> frames;
  for (int run = 0; run < 5; ++run) {
    // The downloads and the clock outlive the window and its viewer.
    app::test::FakeDownloads downloads;
    testing_support::FakeClock clock;
    Window w;
    app::MediaViewerPorts ports;
    ports.downloads = &downloads;
    ports.clock = &clock;
    app::FullscreenImageScreen* screen = nullptr;
    const app::FileMessageMeta meta = app::test::fileMeta("big.jpg", "image/jpeg", 7);
    w.navigator->push(new kit::PageRoute([&](QWidget* parent) {
      screen = new app::FullscreenImageScreen(meta, std::nullopt, ports, parent);
      return screen;
    }));
    spinUntil([&] { return !downloads.loads.isEmpty(); });
    app::ZoomableImageView* view = screen->imageView();
    const int paintedBefore = view->framesPainted();
    QElapsedTimer timer;
    timer.start();
    downloads.set(7, app::DownloadedFileReady{jpeg, "image/jpeg", std::nullopt, {}, {}});
    if (!spinUntil([&] { return view->hasImage() && view->framesPainted() > paintedBefore; })) {
      std::printf("the picture never showed\n");
      return;
    }
    firstFrames.push_back(timer.nsecsElapsed() / 1e6);
    if (run == 0) {
      spinUntil([&] { return view->hasFullImage(); }, 30'000);
      // Zoom in and out around moving points and pan while zoomed, one repaint a frame.
      for (int i = 0; i < 900; ++i) {
        const double t = i / 900.0;
        const QPointF anchor(200 + 800 * t, 150 + 500 * (1 - t));
        QElapsedTimer frame;
        frame.start();
        if (i % 3 == 0) {
          const double zoom = 1.0 + 4.0 * (0.5 - 0.5 * std::cos(t * 12.566));
          view->zoomTo(zoom, anchor);
        } else {
          view->panBy(QPointF(i % 2 ? 9 : -7, i % 5 ? 5 : -11));
        }
        view->repaint();
        frames.push_back(frame.nsecsElapsed() / 1e6);
      }
    }
  }
  std::printf("24 MP JPEG first frame: median %.1f ms, max %.1f ms (limit 150 ms)\n", percentile(firstFrames, 0.5),
              percentile(firstFrames, 1.0));
  std::printf("zoom and pan: %zu frames, p50 %.2f ms, p99 %.2f ms, max %.2f ms (limit 8.3 ms at p99)\n",
              frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));
}

void benchVideo(const QString& path) {
  std::vector<double> firstFrames;
  for (int run = 0; run < 5; ++run) {
    app::test::FakeDownloads downloads;
    app::RealClock clock;
    Window w;
    app::MediaViewerPorts ports;
    ports.downloads = &downloads;
    ports.clock = &clock;
    app::FullscreenVideoScreen* screen = nullptr;
    const app::FileMessageMeta meta = app::test::fileMeta("clip.mp4", "video/mp4", 8);
    w.navigator->push(new kit::PageRoute([&](QWidget* parent) {
      screen = new app::FullscreenVideoScreen(meta, std::nullopt, ports, parent);
      return screen;
    }));
    spinUntil([&] { return !downloads.loads.isEmpty(); });
    QElapsedTimer timer;
    timer.start();
    downloads.set(8, app::DownloadedFileReady{{}, "video/mp4", path, {}, {}});
    const bool shown = spinUntil([&] {
      return screen->playerArea() && screen->playerArea()->videoView()->framesShown() > 0;
    });
    if (!shown) {
      std::printf("the video never showed a frame (body %d)\n", int(screen->body()));
      return;
    }
    firstFrames.push_back(timer.nsecsElapsed() / 1e6);
    w.navigator->pop();
    spinUntil([] { return false; }, 300);  // let the player retire
  }
  // The first run also starts the media back end (plugin registry, decoders).
  const double cold = firstFrames.front();
  firstFrames.erase(firstFrames.begin());
  std::printf("1080p H.264 first frame: first run %.1f ms; later runs median %.1f ms, max %.1f ms (limit 400 ms)\n",
              cold, percentile(firstFrames, 0.5), percentile(firstFrames, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kit::Motion::setReduced(true);
  QTemporaryDir dir;
  const QString jpegPath = dir.filePath("big.jpg");
  const QString videoPath = dir.filePath("clip.mp4");
  if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=6000x4000", "-frames:v", "1", "-q:v", "3", jpegPath}) ||
      !ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i", "sine=frequency=330", "-t",
               "5", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags",
               "+faststart", videoPath})) {
    std::printf("ffmpeg could not make the test files\n");
    return 1;
  }
  const QStringList args = app.arguments();
  const bool warm = !args.contains(QStringLiteral("--no-warm"));
  QElapsedTimer warming;
  warming.start();
  QFuture<void> warmUp = warm ? app::warmPlaybackBackend() : QFuture<void>();
  if (args.contains(QStringLiteral("--warm-now"))) {
    std::printf("the first video opens while the back end warms\n");
  } else {
    benchPicture(readAll(jpegPath));
    if (warm) {
      warmUp.waitForFinished();
      std::printf("back end warm-up done %.0f ms after it started\n", double(warming.elapsed()));
    } else {
      std::printf("no back-end warm-up\n");
    }
  }
  benchVideo(videoPath);
  return 0;
}
