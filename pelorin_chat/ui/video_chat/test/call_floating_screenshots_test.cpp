// Screenshots of the floating call views, light and dark, written to
// $PELORIN_SCREENSHOT_DIR: each stage of the call card (connecting, calling,
// connected, the farewell), the pill, the video tile (the peer's video from a
// test camera, the camera-off card, the own camera while calling) and the
// farewell frames (the avatar's puff and the tile's puff at 30 % and 60 %),
// with motion and with reduced motion, and the video view's states.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "fake_room_controller.h"
#include "kit_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "quiet_call_platform.h"
#include "services/calls/call_wakelock.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/qt_test_support.h"
#include "ui/calls/call_small_views.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_animations.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_session.h"
#include "ui/video_chat/call_video_tile.h"

namespace {

using namespace std::chrono_literals;
using namespace app::calls;
using app::CallSession;
using testing_support::FakeRoomController;

const kit::Brightness kBoth[] = {kit::Brightness::light, kit::Brightness::dark};

// Builds calls on fake room controllers and a clock that moves only when a test advances it, so
// call times and motion come out the same on each run. Tests call make() for a session, page() for
// a themed window, on() to place the view and save() to write the picture. The pictures are
// written, not compared; a test fails only if a file can't be saved or the test camera gives no
// frame.
class CallFloatingShots : public ::testing::Test {
 protected:
  CallFloatingShots() {
    // Without the environment variable the pictures go to a folder under the system's temporary
    // directory.
    dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/call_floating_shots"));
    QDir().mkpath(dir);
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = &env.clock;
    app::CallWakelock::setPlatform(std::make_unique<testing_support::SilentWakeLock>());
    app::CallPresenter::reset();
    // The order matters: fed() picks a camera by its position in this list, "test:0" for the
    // moving one and "test:1" for the silent one.
    app::gst::setCameraTestSources(QList<app::gst::CameraTestSource>{
        {.kind = app::gst::CameraTestSource::Kind::moving, .name = QStringLiteral("Wide"), .size = QSize(640, 360)},
        {.kind = app::gst::CameraTestSource::Kind::neverDelivers, .name = QStringLiteral("Silent"), .size = QSize(640, 360)}});
    app::gst::setAudioTestSource(app::gst::AudioTestSource{});
  }
  ~CallFloatingShots() override {
    // The views go first, as they were built on the sessions disposed of next. Advancing the clock
    // then lets work still scheduled on it fall due while the environment is in place.
    pages.clear();
    for (auto& s : sessions) s->dispose();
    env.clock.advance(10s);
    for (const auto& s : streams) {
      for (const auto& t : s->getTracks()) t->stop();
    }
    for (const auto& r : renderers) r->dispose();
    app::gst::setCameraTestSources(std::nullopt);
    app::gst::setAudioTestSource(std::nullopt);
    app::CallPresenter::reset();
    app::CallWakelock::setPlatform(nullptr);
    app::resetVideoRoomState();
    // The clock is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture is gone.
    app::videoRoomEnvironment().clock = nullptr;
  }
  // The returned page is owned by the fixture and lives until the test ends, so a test may go on
  // to the next page without deleting the last.
  QWidget* page(kit::Brightness b, QSize size) {
    auto w = std::make_unique<QWidget>();
    kit::ThemeData::install(w.get(), kit::ThemeData::forBrightness(b));
    new app::AppLocalizationsScope(w.get(), l10n);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kit::ThemeData::forBrightness(b).colors.surface);
    w->setPalette(pal);
    w->resize(size);
    pages.push_back(std::move(w));
    return pages.back().get();
  }
  // Appends the session it starts, so sessions.back() is the call made last; a test has to build
  // its view before calling make() again. The controller is returned for changing the call
  // afterwards.
  std::shared_ptr<FakeRoomController> make(bool video, bool waiting, bool joined = true) {
    auto controller = std::make_shared<FakeRoomController>(42);
    controller->joinedFlag = joined;
    auto session = std::make_shared<CallSession>(controller, app::VideoRoomInitParams{video, waiting, "Bob Stone", "", QStringLiteral("Design review")},
                                                 nullptr, testing_support::quietSessionPlatform(&env.clock));
    session->farewellAllowed = [] { return true; };
    auto starting = session->start(l10n);
    sessions.push_back(session);
    controllers.push_back(controller);
    pump();
    return controller;
  }
  // A renderer showing a test camera ("test:0" moves, "test:1" never delivers) or, with none, the microphone alone.
  std::shared_ptr<app::RendererVideoSource> fed(std::optional<QString> camera = QStringLiteral("test:0")) {
    std::optional<app::webrtc::VideoConstraints> video;
    if (camera) {
      video.emplace();
      video->sourceId = *camera;
    }
    // Audio is asked for exactly when there is no camera: fed(std::nullopt) opens the microphone
    // alone, and fed("test:1") opens video alone.
    auto stream = testing_support::runTask(engine->mediaDevices().getUserMedia(app::webrtc::MediaConstraints{!camera, video}));
    streams << stream;
    app::webrtc::RendererPtr r = engine->createRenderer();
    testing_support::runTask(r->initialize());
    r->setSrcObject(stream);
    renderers << r;
    if (camera == QStringLiteral("test:0")) {
      // Waits in real time, as frames do not come from the test clock. Only the moving camera is
      // waited for; the silent one would use up the whole 10 seconds and fail.
      EXPECT_TRUE(QTest::qWaitFor([&] { return r->currentFrame().width > 0; }, 10000));
    }
    return std::make_shared<app::RendererVideoSource>(r);
  }
  void pump() {
    // Several passes, because handling one event can post others, such as a layout request
    // followed by a repaint.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  // Returns void because ASSERT_TRUE needs it; a failed save ends this helper but not the test
  // that called it. The name "pill_reduced" in the dark theme becomes pill_reduced_dark.png.
  void save(QWidget* w, const QString& name, kit::Brightness b) {
    w->show();
    pump();
    const QString file = dir + QLatin1Char('/') + name + (b == kit::Brightness::dark ? "_dark" : "_light") + ".png";
    ASSERT_TRUE(w->grab().save(file)) << file.toStdString();
  }
  // The view placed at 16, 16 on the page.
  template <class T>
  T* on(QWidget* p, T* view) {
    view->setParent(p);
    view->move(16, 16);
    view->resize(view->sizeHint());
    view->show();
    p->show();
    pump();
    // Sized a second time, since the size hint can change once the view has been shown and its
    // events handled.
    view->resize(view->sizeHint());
    return view;
  }

  // Declared first and so destroyed last, after the sessions and widgets that use its clock. In
  // the same way the engine outlives the streams and renderers declared below it.
  kit_test::KitEnvironment env;
  app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  QString dir;
  std::vector<std::unique_ptr<QWidget>> pages;
  std::vector<std::shared_ptr<CallSession>> sessions;
  std::vector<std::shared_ptr<FakeRoomController>> controllers;
  QList<app::webrtc::StreamPtr> streams;
  QList<app::webrtc::RendererPtr> renderers;
};

// Five pictures for each theme, with and without reduced motion: 20 files in all. Each stage gets
// a call of its own, except the pill, which shows the connected one.
TEST_F(CallFloatingShots, CardStagesAndPill) {
  for (const bool reduced : {false, true}) {
    kit::Motion::setReduced(reduced);
    const QString motion = reduced ? QStringLiteral("_reduced") : QString();
    for (const kit::Brightness b : kBoth) {
      // Neither waiting nor joined gives the connecting stage; the next call, joined but waiting
      // for the peer, gives the calling stage.
      make(false, false, false);
      QWidget* p = page(b, QSize(376, 420));
      on(p, new CallRoomCard(sessions.back()));
      save(p, "card_connecting" + motion, b);

      make(false, true);
      p = page(b, QSize(376, 420));
      on(p, new CallRoomCard(sessions.back()));
      save(p, "card_calling" + motion, b);

      auto connected = make(false, false);
      connected->setFeeds({FakeRoomController::feed(1, "Alice Moreau"), FakeRoomController::feed(2, "Carol")});
      // Moves the connected call on by 1 minute 23 seconds before the card is built.
      env.clock.advance(83s);
      pump();
      p = page(b, QSize(376, 420));
      on(p, new CallRoomCard(sessions.back()));
      save(p, "card_connected" + motion, b);

      p = page(b, QSize(380, 76));
      on(p, new CallPill(sessions.back()));
      save(p, "pill" + motion, b);

      // The farewell: the peer left a connected call.
      auto ended = make(false, false);
      ended->setFeeds({FakeRoomController::feed(1, "Alice Moreau")});
      env.clock.advance(42s);
      // The feeds are emptied before onEveryoneLeft(), the same order in which a peer's leaving
      // takes effect on the call: first there is a peer, then none.
      ended->setFeeds({});
      ended->onEveryoneLeft();
      pump();
      p = page(b, QSize(376, 420));
      auto* card = on(p, new CallRoomCard(sessions.back()));
      // Holds the puff at 30 % instead of letting it run, so the picture does not depend on
      // timing. Under reduced motion no progress is set.
      if (!reduced && card->layout()->farewell()) card->layout()->farewell()->setProgress(0.3);
      save(p, "card_farewell" + motion, b);
    }
  }
}

TEST_F(CallFloatingShots, VideoTiles) {
  for (const kit::Brightness b : kBoth) {
    auto video = make(true, false);
    auto alice = FakeRoomController::feed(1, "Alice Moreau");
    alice->source = fed();
    // The stream is read back from the source's renderer, so the feed's stream and its picture
    // belong together.
    alice->stream = alice->source->renderer().srcObject();
    video->setFeeds({alice});
    env.clock.advance(125s);
    // The page leaves 16 pixels on each side of a landscape area of 284 x 160; the camera-off tile
    // below uses the same area upright.
    QWidget* p = page(b, QSize(316, 192));
    on(p, new CallVideoTile(sessions.back()));
    // The view shows the picture at its first check.
    env.clock.advance(250ms);
    pump();
    save(p, "tile_video", b);

    auto off = make(true, false);
    auto stalled = FakeRoomController::feed(1, "Alice Moreau");
    // A peer without active video, with the own microphone off as well. The 9 seconds pass before
    // the tile is built, so it starts out with the camera already off.
    stalled->videoActive = false;
    off->microphone = false;
    off->setFeeds({stalled});
    env.clock.advance(9s);
    p = page(b, QSize(192, 316));
    on(p, new CallVideoTile(sessions.back()));
    save(p, "tile_camera_off", b);

    auto calling = make(true, true);
    // While calling there is no peer feed, so the own camera is what the tile has to show.
    calling->local = fed();
    calling->setFeeds({});
    p = page(b, QSize(316, 192));
    on(p, new CallVideoTile(sessions.back()));
    env.clock.advance(250ms);
    pump();
    save(p, "tile_calling", b);
  }
}

TEST_F(CallFloatingShots, VideoViewStates) {
  for (const kit::Brightness b : kBoth) {
    struct Shot {
      const char* name;
      std::optional<QString> camera;
      std::chrono::milliseconds after;
    };
    // The silent camera is taken twice, 1 second and 15 seconds after the view appears, to catch
    // it while loading and after it has stopped. No camera at all gives the disabled state.
    for (const Shot& shot : {Shot{"video_view_loading", QStringLiteral("test:1"), 1s},
                             Shot{"video_view_not_loading", QStringLiteral("test:1"), 15s},
                             Shot{"video_view_disabled", std::nullopt, 1s},
                             Shot{"video_view_picture", QStringLiteral("test:0"), 1s}}) {
      QWidget* p = page(b, QSize(352, 232));
      auto feed = FakeRoomController::feed(3, "Alice Moreau");
      feed->source = fed(shot.camera);
      feed->stream = feed->source->renderer().srcObject();
      auto* view = VideoView::remote(feed, false, {.displayName = feed->name});
      view->setParent(p);
      view->setGeometry(16, 16, 320, 200);
      p->show();
      pump();
      // Advanced only after the view is on show, so the delay counts from its appearance.
      env.clock.advance(shot.after);
      pump();
      save(p, shot.name, b);
    }
  }
}

TEST_F(CallFloatingShots, FarewellFrames) {
  for (const kit::Brightness b : kBoth) {
    for (const int percent : {30, 60}) {
      // The end of this loop's body turns reduced motion on, so it has to be turned off again here
      // or the dark pass would start without motion.
      kit::Motion::setReduced(false);
      QWidget* p = page(b, QSize(152, 152));
      p->setStyleSheet(QString());
      auto* farewell = on(p, new CallFarewell(QStringLiteral("Alice Moreau"), QString(), 80));
      // on() has sized the view to its hint; this widens it to the whole page. The progress is set
      // by hand, 30 giving 0.3, and the frame stays still for the picture.
      farewell->setGeometry(p->rect());  // room for the smoke
      farewell->setProgress(percent / 100.0);
      save(p, QStringLiteral("farewell_avatar_%1").arg(percent), b);

      p = page(b, QSize(192, 316));
      auto* surface = new CallSurface(14);
      // The puff wraps the camera-off card, and the surface around it has the card's own size, 160
      // x 284, so the tile fills it exactly.
      auto* puff = new CallPuff(new CameraOffCard(CameraOffCard::Options{"Alice Moreau", "", QSizeF(160, 284), 0, 56, false}));
      surface->setContent(puff);
      surface->setParent(p);
      surface->setGeometry(16, 16, 160, 284);
      puff->setProgress(percent / 100.0);
      save(p, QStringLiteral("farewell_tile_%1").arg(percent), b);
    }
    // The room page's end scene at 30 %.
    auto ended = make(true, false);
    // A peer has to join and some time to pass before everyone leaves, so that the scene ends a
    // connected call.
    ended->setFeeds({FakeRoomController::feed(1, "Alice Moreau")});
    env.clock.advance(42s);
    ended->setFeeds({});
    ended->onEveryoneLeft();
    pump();
    QWidget* scenePage = page(b, QSize(360, 480));
    auto* scene = new CallFarewellScene(sessions.back(), 120, scenePage);
    scene->setGeometry(scenePage->rect());
    scene->farewell()->setProgress(0.3);
    save(scenePage, "farewell_scene_30", b);

    // Reduced motion: the still avatar and the tile unchanged.
    kit::Motion::setReduced(true);
    QWidget* p = page(b, QSize(152, 152));
    on(p, new CallFarewell(QStringLiteral("Alice Moreau"), QString(), 80))->setGeometry(p->rect());
    save(p, "farewell_avatar_reduced", b);
    p = page(b, QSize(192, 316));
    auto* surface = new CallSurface(14);
    // The puff's progress is left alone here, so the card is drawn as it is.
    surface->setContent(new CallPuff(new CameraOffCard(CameraOffCard::Options{"Alice Moreau", "", QSizeF(160, 284), 0, 56, false})));
    surface->setParent(p);
    surface->setGeometry(16, 16, 160, 284);
    save(p, "farewell_tile_reduced", b);
  }
}

}  // namespace
