// Minimising and expanding a video call on a 1280 x 800 window, offscreen,
// with test views for the room page and the floating tile: each frame is one
// turn of the event loop (the route and fade animations' ticks) and a full
// repaint of the window; the minimise or expand call itself counts as the
// first frame. Target: 99 % of frames under 16 ms.
// Usage: call_presenter_bench [--cycles N]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"
#include "ui/video_chat/test/fake_room_controller.h"
#include "ui/video_chat/test/quiet_call_platform.h"

namespace {

// A page with some content to paint: a header, twelve rows of text, a footer.
QWidget* roomPage(QWidget* parent) {
  // The parent owns the page and the page owns its layout and labels, so nothing here is deleted
  // by hand.
  auto* page = new QWidget(parent);
  page->setObjectName("RoomPage");
  auto* column = new QVBoxLayout(page);
  // Fourteen labels stand for all three parts: one for the header, twelve for the rows and one for
  // the footer.
  for (int i = 0; i < 14; ++i) column->addWidget(new QLabel(QStringLiteral("Participant %1 · 05:07").arg(i), page));
  return page;
}

QWidget* tile(QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* box = new QLabel(QStringLiteral("Tile"), host);
  // Sixteen pixels from the top and right edges of the 1280-wide window: the left edge is at 1280
  // - 16 - 120 = 1144. The position is fixed, so it fits that window width only.
  box->setGeometry(1280 - 16 - 120, 16, 120, 213);
  box->setAutoFillBackground(true);
  return host;
}

// Frames until the animations of the step have run out (300 ms), one every 16.7 ms.
void frames(QWidget& window, QList<double>& out, double first) {
  // The caller has already timed the step's call with its repaint; it goes in first so that a slow
  // start counts like any other frame.
  out << first;
  QElapsedTimer since;
  since.start();
  // Runs by time and not by frame count. At 16.7 ms each this gives about 18 frames and fewer when
  // frames are slow, so the number of samples varies between runs.
  while (since.elapsed() < 300) {
    QElapsedTimer frame;
    frame.start();
    QCoreApplication::processEvents();
    // Paints before it returns, unlike update, which would only queue a paint event and leave its
    // cost outside this reading.
    window.repaint();
    const double ms = frame.nsecsElapsed() / 1e6;
    out << ms;
    // Sleeps for what is left of the frame: after 4.2 ms of work, (16.7 - 4.2) * 1000 = 12500 us.
    // The sleep comes after the reading and is not part of the sample; a frame over 16.7 ms goes
    // straight on.
    if (ms < 16.7) QThread::usleep(qulonglong((16.7 - ms) * 1000));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object is built, because Qt picks its platform plugin
  // there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int cycles = 40;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--cycles") cycles = QByteArray(argv[i + 1]).toInt();

  // Declared before the window and outliving it, since the environment and the sessions keep
  // pointers to this clock.
  app::RealClock clock;
  app::CallWakelock::setPlatform(std::make_unique<testing_support::SilentWakeLock>());
  QWidget window;
  window.resize(1280, 800);
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 1280, 800);
  navigator->push(new kit::PageRoute([](QWidget* parent) { return roomPage(parent); }));
  window.show();

  app::CallPresenterEnvironment env;
  env.clock = &clock;
  env.rootNavigator = [navigator] { return navigator; };
  env.producingFrames = [] { return true; };
  // Replaces the way sessions are made, so that the presenter's own logic runs on a quiet
  // platform. The lambda refers to the clock in main, so it must not be called after main returns.
  env.newSession = [&clock](std::shared_ptr<app::IVideoRoomController> controller, app::VideoRoomInitParams params,
                            std::shared_ptr<app::CallRingback> ringback) {
    return std::make_shared<app::CallSession>(std::move(controller), std::move(params), std::move(ringback),
                                              testing_support::quietSessionPlatform(&clock));
  };
  // The environment and the views are both in place before showRoom, the first call that needs
  // them.
  app::CallPresenter::setEnvironment(env);
  app::CallPresenterViews views;
  views.roomPage = [](QWidget* parent, std::shared_ptr<app::CallSession>) { return roomPage(parent); };
  views.tileHost = [](QWidget* parent, std::shared_ptr<app::CallSession>, std::shared_ptr<app::CallFloatingPlacement>) {
    return tile(parent);
  };
  app::CallPresenter::setViews(views);

  auto controller = std::make_shared<testing_support::FakeRoomController>(5);
  // Not awaited, so the page may not be there yet when this returns. The turns of the event loop
  // below give the route time to appear.
  app::fireAndForget(app::CallPresenter::showRoom(navigator, controller, app::VideoRoomInitParams{true, false, "Bob", "", {}}),
                     QStringLiteral("bench/showRoom"));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  // Stops the run at once, as the timings would otherwise describe a window with no call page on
  // it.
  if (!app::CallPresenter::callPageRoute()) qFatal("the room page was not shown");

  QList<double> minimising, expanding;
  for (int i = 0; i < cycles; ++i) {
    // Started before the call, so the first frame holds minimize itself and the repaint that
    // follows.
    QElapsedTimer step;
    step.start();
    app::CallPresenter::minimize();
    window.repaint();
    frames(window, minimising, step.nsecsElapsed() / 1e6);
    // Checked after the animation frames and outside the timings. Each cycle therefore starts from
    // the expanded page, and a step that did nothing can't pass as a fast one.
    if (!app::CallPresenter::minimized()) qFatal("minimise did not happen");
    // The same clock is used again for the way back, so the check above isn't counted in the
    // expand step.
    step.restart();
    app::CallPresenter::expand();
    window.repaint();
    frames(window, expanding, step.nsecsElapsed() / 1e6);
    if (app::CallPresenter::minimized()) qFatal("expand did not happen");
  }
  auto report = [](const char* what, const QList<double>& all) {
    // Strictly under 16 ms, so a frame of exactly 16.0 counts as over. With 198 of 200 frames
    // below it the line shows 99.0 %.
    const auto under = std::count_if(all.begin(), all.end(), [](double ms) { return ms < 16.0; });
    std::printf("%s: %lld frames on 1280x800: median %.2f ms, p99 %.2f ms, max %.2f ms, %.1f %% under 16 ms\n", what,
                qlonglong(all.size()), median(all), percentile(all, 0.99), percentile(all, 1.0), 100.0 * under / all.size());
  };
  report("minimise (page -> tile)", minimising);
  report("expand (tile -> fade route)", expanding);
  // The call is ended and given some turns of the event loop before the reset, while the window,
  // the navigator and the clock still exist.
  app::CallPresenter::endForPush(std::nullopt);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  app::CallPresenter::reset();
  app::CallWakelock::setPlatform(nullptr);
  return 0;
}
