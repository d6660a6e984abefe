// The call's video views on the engine's test cameras and the fake clock: the
// box rule and the fit as tables; a remote view whose frames start late, one
// whose camera never delivers, a feed without a camera and the own camera
// switched off; a portrait and a landscape frame in a landscape box; the
// surface's dark scheme.
#include <gtest/gtest.h>

#include <QTest>

#include "kit_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/qt_test_support.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/call_video_view.h"
#include "ui/video_chat/test/fake_room_controller.h"

namespace {

using namespace std::chrono_literals;
using namespace app::calls;
using app::gst::CameraTestSource;
using app::webrtc::FrameValue;
using testing_support::runTask;

TEST(VideoViewBox, ShortSide160) {
  struct Case {
    std::optional<FrameValue> frame;
    QSizeF box;
  };
  // The short side is 160 and the long side follows the upright picture. With no frame, or one
  // whose width is still 0, a 9:16 portrait box is used: 160 × 16 / 9 = 284.444. A 640 × 480 frame
  // turned by 90 or 270 counts as 480 × 640, giving 160 × 640 / 480 = 213.333.
  const Case cases[] = {
      {std::nullopt, {160, 284.444}},
      {FrameValue{0, 720, 0}, {160, 284.444}},
      {FrameValue{1280, 720, 0}, {284.444, 160}},
      {FrameValue{640, 480, 90}, {160, 213.333}},
      {FrameValue{640, 480, 270}, {160, 213.333}},
      {FrameValue{640, 480, 180}, {213.333, 160}},
      {FrameValue{720, 720, 0}, {160, 160}},
  };
  for (const Case& c : cases) {
    const QSizeF box = VideoView::boxFor(c.frame, 160);
    EXPECT_NEAR(box.width(), c.box.width(), 0.01) << (c.frame ? c.frame->width : -1);
    EXPECT_NEAR(box.height(), c.box.height(), 0.01) << (c.frame ? c.frame->width : -1);
  }
  // 120 × 16 / 9 is 213.33, which toSize rounds to 213.
  EXPECT_EQ(VideoView::boxFor(std::nullopt, 120).toSize(), QSize(120, 213));
}

TEST(VideoViewFitting, WholeOnlyWhenOrientationsDifferInAuto) {
  struct Case {
    QSizeF box;
    FrameValue frame;
    VideoViewFit fit;
    bool whole;
  };
  // The box's orientation is compared with that of the frame after its rotation, so 640 × 360
  // turned by 90 counts as portrait. An empty frame is not shown whole, and cover switches the
  // comparison off.
  const Case cases[] = {
      {{400, 300}, {360, 640, 0}, VideoViewFit::automatic, true},    // portrait in landscape
      {{400, 300}, {640, 360, 0}, VideoViewFit::automatic, false},   // landscape in landscape
      {{300, 400}, {640, 360, 0}, VideoViewFit::automatic, true},    // landscape in portrait
      {{300, 400}, {640, 360, 90}, VideoViewFit::automatic, false},  // turned: portrait
      {{400, 400}, {640, 360, 0}, VideoViewFit::automatic, false},   // a square box counts as landscape
      {{400, 400}, {360, 640, 0}, VideoViewFit::automatic, true},
      {{400, 300}, {0, 0, 0}, VideoViewFit::automatic, false},       // before the first frame
      {{400, 300}, {360, 640, 0}, VideoViewFit::cover, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(videoShownWhole(c.box, c.frame, c.fit), c.whole) << c.box.width() << "x" << c.box.height() << " frame "
                                                              << c.frame.width << "x" << c.frame.height;
  }
}

// Two clocks are at work here. The view's checks and its time-out follow the fake clock, while the
// engine delivers frames in real time. Tests therefore wait for a frame with qWaitFor and then
// advance the clock so that the view notices it.
class VideoViewTest : public ::testing::Test {
 protected:
  VideoViewTest() {
    // The order matters: the tests pick a camera by its place in this list, test:0 for the
    // landscape pattern, test:1 for the silent one and test:2 for the portrait one.
    app::gst::setCameraTestSources(QList<CameraTestSource>{
        {.kind = CameraTestSource::Kind::moving, .name = QStringLiteral("Pattern"), .size = QSize(640, 360)},
        {.kind = CameraTestSource::Kind::neverDelivers, .name = QStringLiteral("Silent"), .size = QSize(640, 360)},
        {.kind = CameraTestSource::Kind::moving, .name = QStringLiteral("Portrait"), .size = QSize(360, 640)}});
    app::gst::setAudioTestSource(app::gst::AudioTestSource{});
    // Views fill this window, so its landscape shape is what the fitting test measures against.
    window.resize(400, 300);
    new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    window.show();
  }
  ~VideoViewTest() override {
    // The view goes first, while the streams and renderers it uses still exist. Tracks are stopped
    // next and renderers disposed after that. If a test has already deleted the view, the QPointer
    // is null and the delete does nothing.
    delete view;
    for (const auto& s : streams) {
      for (const auto& t : s->getTracks()) t->stop();
    }
    for (const auto& r : renderers) r->dispose();
    // The test sources are set globally, not on this fixture's engine, so they are cleared for the
    // tests that follow.
    app::gst::setCameraTestSources(std::nullopt);
    app::gst::setAudioTestSource(std::nullopt);
  }
  app::webrtc::StreamPtr camera(const QString& id) {
    app::webrtc::VideoConstraints video;
    video.sourceId = id;
    // No audio is asked for, so the stream carries just the camera. It is kept in the list so that
    // teardown can stop its tracks, even if the test drops it.
    auto stream = runTask(engine->mediaDevices().getUserMedia(app::webrtc::MediaConstraints{false, video}));
    streams << stream;
    return stream;
  }
  app::webrtc::StreamPtr microphoneOnly() {
    auto stream = runTask(engine->mediaDevices().getUserMedia(app::webrtc::MediaConstraints{true, std::nullopt}));
    streams << stream;
    return stream;
  }
  std::shared_ptr<app::RendererVideoSource> source() {
    app::webrtc::RendererPtr r = engine->createRenderer();
    // The renderer is initialised before it is wrapped and handed to a view, and it is remembered
    // so that teardown can dispose it.
    runTask(r->initialize());
    renderers << r;
    return std::make_shared<app::RendererVideoSource>(r);
  }
  // The stream may be null, for a feed whose media comes later; a test can set it on the returned
  // feed.
  app::RemoteFeedPtr feed(app::webrtc::StreamPtr stream) {
    auto f = testing_support::FakeRoomController::feed(7, QStringLiteral("Alice"));
    f->source = source();
    f->stream = std::move(stream);
    return f;
  }
  // Takes note of the view for teardown, which handles just the latest one. A test that shows a
  // second view deletes the first itself.
  void showView(VideoView* v) {
    view = v;
    v->setParent(&window);
    v->setGeometry(window.rect());
    v->show();
  }
  // Advancing the clock fires the view's due checks, and the event pass then handles what they
  // queued.
  void advance(std::chrono::milliseconds by) {
    env.clock.advance(by);
    QApplication::processEvents();
  }
  // A width of 0 means that no frame has arrived yet.
  static bool hasFrame(const app::webrtc::VideoRenderer& r) { return r.currentFrame().width > 0; }

  kit_test::KitEnvironment env;
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  QWidget window;
  QList<app::webrtc::StreamPtr> streams;
  QList<app::webrtc::RendererPtr> renderers;
  // A QPointer turns null when the view is deleted, whether by a test or by its parent window.
  QPointer<VideoView> view;
};

TEST_F(VideoViewTest, AFirstFrameAfterThreeSecondsShowsAtTheNextCheck) {
  app::RemoteFeedPtr f = feed(nullptr);  // the stream arrives late
  showView(VideoView::remote(f, false));
  EXPECT_TRUE(view->attached());
  EXPECT_EQ(view->feedId(), 7);
  EXPECT_FALSE(view->mirrored());
  // Twelve checks of 250 ms make up the 3 s without a stream, and the view has to stay on its
  // loading layer through all of them.
  for (int i = 0; i < 12; ++i) {
    advance(250ms);
    EXPECT_TRUE(view->showsLoadingLayer()) << i;
  }
  // At 3 s the stream is there: the next check binds it, the frame comes after it.
  f->stream = camera(QStringLiteral("test:0"));
  advance(250ms);
  // The view itself bound the stream to the renderer, since the test set it on the feed alone.
  EXPECT_EQ(f->source->renderer().srcObject(), f->stream);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hasFrame(f->source->renderer()); }, 10000));
  // The renderer has a frame by now, but the fake clock has stood still since the last check, so
  // the view has not seen it.
  EXPECT_TRUE(view->showsLoadingLayer());
  EXPECT_TRUE(view->watching());
  advance(250ms);
  EXPECT_TRUE(view->ready());
  EXPECT_FALSE(view->showsLoadingLayer());
  // No more polling once a frame was seen, and no time-out later.
  EXPECT_FALSE(view->watching());
  // Goes well past the 15 s limit, to show that the time-out ended along with the polling.
  advance(20s);
  EXPECT_FALSE(view->timedOut());
  EXPECT_FALSE(view->grab().isNull());
}

TEST_F(VideoViewTest, TheSilentCameraShowsVideoNotLoadingAfterFifteenSeconds) {
  showView(VideoView::remote(feed(camera(QStringLiteral("test:1"))), true, {.displayName = QStringLiteral("Alice")}));
  // One check short of the limit: 14.75 s still shows loading, and the next 250 ms make it exactly
  // 15 s.
  advance(14750ms);
  EXPECT_TRUE(view->showsLoadingLayer());
  EXPECT_FALSE(view->showsNotLoading());
  advance(250ms);
  EXPECT_TRUE(view->timedOut());
  EXPECT_TRUE(view->showsNotLoading());
  EXPECT_FALSE(view->showsLoadingLayer());
  ASSERT_TRUE(view->namePill());
  EXPECT_EQ(view->namePill()->geometry().topLeft(), QPoint(8, 8));
  // A tap opens the full-screen viewer over the window; a tap on it closes it.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(200, 150));
  ASSERT_TRUE(view->fullscreenViewer());
  EXPECT_EQ(view->fullscreenViewer()->geometry(), window.rect());
  QTest::mouseClick(view->fullscreenViewer(), Qt::LeftButton, {}, QPoint(10, 10));
  // Waits in the event loop for the viewer to go, as it need not be gone when the click returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->fullscreenViewer(); }, 2000));
}

TEST_F(VideoViewTest, AFeedWithoutCameraAndTheOwnCameraSwitchedOffShowVideoDisabled) {
  showView(VideoView::remote(feed(microphoneOnly()), false));
  advance(250ms);
  EXPECT_TRUE(view->videoDisabled());
  EXPECT_FALSE(view->showsLoadingLayer());
  // A feed without video has nothing to wait for, so the 15 s limit passes with no notice.
  advance(15s);
  EXPECT_FALSE(view->showsNotLoading());
  // Removed by hand, because showView below would overwrite the pointer and leave two views in the
  // window. The delete also clears the QPointer.
  delete view;

  auto controller = std::make_shared<testing_support::FakeRoomController>(5);
  controller->local = source();
  app::webrtc::StreamPtr own = camera(QStringLiteral("test:0"));
  // For the own camera the stream is set on the renderer directly; there is no feed for the view
  // to bind it from.
  controller->local->renderer().setSrcObject(own);
  showView(VideoView::local(controller, {.displayName = QStringLiteral("Me"), .fit = VideoViewFit::automatic, .nameLeading = 48}));
  EXPECT_TRUE(view->mirrored());
  EXPECT_FALSE(view->feedId());
  // The pill's usual margin of 8 plus the 48 asked for in nameLeading.
  EXPECT_EQ(view->namePill()->geometry().left(), 56);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hasFrame(controller->local->renderer()); }, 10000));
  advance(250ms);
  EXPECT_TRUE(view->ready());
  EXPECT_FALSE(view->videoDisabled());
  // The track is disabled, not stopped, so the stream and its last frame remain. The view has to
  // judge by the track's state and not by whether it has a frame.
  own->getVideoTracks().first()->setEnabled(false);
  view->sync();
  EXPECT_TRUE(view->videoDisabled());
  // A new renderer of the room starts the view over.
  controller->local = source();
  view->sync();
  EXPECT_FALSE(view->ready());
  EXPECT_TRUE(view->showsLoadingLayer());
  // Without a renderer only the spinner is drawn.
  controller->local = nullptr;
  view->sync();
  EXPECT_FALSE(view->attached());
}

TEST_F(VideoViewTest, APortraitFrameInALandscapeBoxIsShownWholeALandscapeOneFillsIt) {
  showView(VideoView::remote(feed(camera(QStringLiteral("test:2"))), false, {.fit = VideoViewFit::automatic}));
  // The clock is advanced inside the waiting loop, so each round lets real frames arrive and then
  // gives the view a check in which to find them.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    advance(250ms);
    return view->ready();
  }, 10000));
  // Confirms that the portrait camera was picked before its fit is judged.
  EXPECT_EQ(view->feed()->source->renderer().currentFrame().height, 640);
  EXPECT_TRUE(view->showsWhole());
  // The picture is letterboxed: the band at the left stays black.
  const QImage shot = view->grab().toImage();
  // At 300 high the 360 × 640 picture is 168.75 wide, which leaves a band of about 115 on each
  // side, so x = 5 lies well inside the left one.
  EXPECT_EQ(shot.pixelColor(5, 150), QColor(Qt::black));
  delete view;

  showView(VideoView::remote(feed(camera(QStringLiteral("test:0"))), false, {.fit = VideoViewFit::automatic}));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    advance(250ms);
    return view->ready();
  }, 10000));
  EXPECT_FALSE(view->showsWhole());
}

TEST(CallSurfaceScheme, DarkWithTheApplicationsPrimaryColours) {
  kit_test::KitEnvironment env;
  QWidget window;
  kit::ThemeData light = kit::ThemeData::light();
  // A colour set by the test shows that the primary below is inherited from the window and not
  // taken from the stock dark theme.
  light.colors.primary = QColor(0xFF0088CC);
  kit::ThemeData::install(&window, light);
  auto* surface = new CallSurface(14, &window);
  const kit::ThemeData inside = kit::ThemeData::of(surface);
  EXPECT_TRUE(inside.isDark());
  EXPECT_EQ(inside.colors.primary, QColor(0xFF0088CC));
  EXPECT_EQ(inside.colors.onPrimary, light.colors.onPrimary);
  // Only the primary pair is carried over; the background comes from the dark scheme, although the
  // window's theme is light.
  EXPECT_EQ(inside.colors.surface, kit::ThemeData::dark().colors.surface);
  auto* content = new QWidget;
  surface->setContent(content);
  surface->resize(160, 284);
  window.show();
  EXPECT_EQ(content->geometry(), QRect(0, 0, 160, 284));
  // The corners are cut off.
  EXPECT_FALSE(surface->mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(surface->mask().contains(QPoint(80, 140)));
}

}  // namespace
