// Screenshots of the viewers for people to look at (nothing compares
// pixels): the picture fitted and zoomed, the video playing, paused and
// unsupported, each in the light and the dark theme.
#include <QDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include "app_ui_kit/navigator.h"
#include "services/media/player/test/fake_media_player.h"
#include "services/media/player/video_view.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "viewer_fixture.h"

using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;

namespace app::test {
namespace {

// Runs each test once per theme; the parameter is true for dark. A test fails if a viewer does not
// reach the wanted state or a picture cannot be saved, not because of how it looks.
class MediaViewersScreenshots : public ViewerFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // The theme is set before a test opens its viewer, so the screen is built in the right colours.
  // The folder can be chosen through the environment, else it lies in the temporary directory.
  void SetUp() override {
    setDark(GetParam());
    folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/media_viewers");
    QDir().mkpath(folder);
  }
  // Grabs the whole window, so the picture shows what is on top at that moment; `screen` merely
  // names the viewer at the call. The theme is added to the name, as in image_zoomed_dark.png, so
  // the two runs do not overwrite each other.
  void save(QWidget* screen, const QString& name) {
    settle();
    const QString path = folder + "/" + name + (GetParam() ? "_dark" : "_light") + ".png";
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    (void)screen;
  }
  QString folder;
};

TEST_P(MediaViewersScreenshots, ImageFittedAndZoomed) {
  const FileMessageMeta meta = fileMeta("card.jpg", "image/jpeg", 41);
  auto* screen = openImage(meta, actionsRecord());
  downloads.set(41, DownloadedFileReady{testPictureBytes(QSize(1200, 900), "JPEG"), "image/jpeg", std::nullopt, {}, {}});
  // Without this wait the grab could catch the viewer before its picture is there.
  ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->imageView()->hasFullImage(); }, 5000));
  save(screen, "image_fitted");
  ZoomableImageView* view = screen->imageView();
  view->zoomTo(2.5, QPointF(view->width() * 0.3, view->height() * 0.3));
  save(screen, "image_zoomed");
}

TEST_P(MediaViewersScreenshots, VideoPlayingPausedAndUnsupported) {
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.readySize = QSize(640, 360); });
  const FileMessageMeta meta = fileMeta("clip.mp4", "video/mp4", 52);
  auto* screen = openVideo(meta, actionsRecord());
  downloads.set(52, DownloadedFileReady{{}, "video/mp4", QString("/media/clip.mp4"), {}, {}});
  settle();
  ASSERT_EQ(screen->body(), FullscreenVideoScreen::Body::player);
  FakeMediaPlayer& player = players.last();
  // The fake player decodes nothing, so a frame is put into its sink by hand. The wait below makes
  // sure the view has shown it before the grab.
  player.videoSink()->setVideoFrame(videoFrameOf(QImage::fromData(testPictureBytes(QSize(640, 360)))));
  player.reportPosition(std::chrono::milliseconds(3'400));
  ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->playerArea()->videoView()->framesShown() > 0; }, 2000));
  save(screen, "video_playing");
  testing_support::runTask(player.pause());
  save(screen, "video_paused");
  navigator->pop();
  settle();

  // Set up only after the first viewer is closed, so the next player is the one that cannot be
  // played. The file is still ready under id 52 and need not be set again.
  FakeMediaPlayers unplayable([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::notPlayable; });
  auto* second = openVideo(meta, std::nullopt);
  settle();
  ASSERT_EQ(second->body(), FullscreenVideoScreen::Body::unsupported);
  save(second, "video_unsupported");
}

// Names the runs "dark" and "light" in place of the default parameter names, so a failure tells
// its theme.
INSTANTIATE_TEST_SUITE_P(Themes, MediaViewersScreenshots, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "dark" : "light"); });

}  // namespace
}  // namespace app::test
