// The local previews: which types open which preview, the picture's zoom
// limit, the video on the fake player (plays once without looping, tap to
// pause, 16:9 for an aspect of 0, released on close also while it is still
// initialising, the error text), and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "ui/local_previews/local_file_previews.h"
#include "ui/media_viewers/fullscreen_video_screen.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace app {
namespace {

using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;

// processEvents() does not deliver the deletions queued by deleteLater() when no event loop is
// running, so they are sent explicitly. Both steps are repeated because handling one event or
// deletion may post others. No time is waited for, so this suits work driven by events, not work
// that needs a delay.
void settle(int rounds = 6) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Gives each test a fresh window whose navigator holds a single base route, from which the
// previews are opened. A route count of 1 therefore means that no preview is open.
class LocalPreviewsTest : public ::testing::Test {
 protected:
  LocalPreviewsTest() {
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 800, 600);
    navigator->push(new kit::PageRoute([this](QWidget* parent) {
      base = new QWidget(parent);
      return base;
    }));
    kit::ThemeData::install(window.get(), kit::ThemeData::light());
    // settle() does not wait for time to pass, so a check made right after it could otherwise land
    // in the middle of a timed transition.
    kit::Motion::setReduced(true);
    // The kit keeps a pointer to this fixture's own clock until the destructor takes it back.
    kit::setKitClock(&clock);
    window->show();
    settle();
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(0x43, 0xA0, 0x47));
    picturePath = temp.filePath(QStringLiteral("pasted.gif"));  // PNG bytes: decoded by content
    picture.save(picturePath, "PNG");
  }
  ~LocalPreviewsTest() override {
    // The window goes first, while the clock and the temporary folder still exist. Left to the
    // members' own destruction, it would go last, since members are destroyed in reverse order and
    // it is declared before them. The kit's clock pointer is cleared only after the queued
    // deletions have run.
    window.reset();
    settle();
    kit::setKitClock(nullptr);
  }
  // Settles first, so a screen just pushed is found and one just popped is gone. Gives null when
  // the window holds no T, which the tests use to check that a preview has closed.
  template <typename T>
  T* shown() const {
    settle();
    return window->findChild<T*>();
  }
  void saveShot(const QString& name) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
  }

  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  QWidget* base = nullptr;
  testing_support::FakeClock clock;
  QTemporaryDir temp;
  QString picturePath;
};

TEST_F(LocalPreviewsTest, OnlyImagesAndVideosOpenAPreview) {
  FakeMediaPlayers players;
  // The file holds a real picture, yet nothing opens: the type passed in decides, not the content.
  // An empty type is refused in the same way.
  EXPECT_EQ(openLocalFileFullscreen(base, picturePath, QStringLiteral("application/pdf"), &clock), nullptr);
  EXPECT_EQ(openLocalFileFullscreen(base, picturePath, QString(), &clock), nullptr);
  settle();
  EXPECT_EQ(navigator->routes().size(), 1);

  EXPECT_NE(openLocalFileFullscreen(base, picturePath, QStringLiteral("image/gif"), &clock), nullptr);
  EXPECT_TRUE(shown<LocalImagePreviewScreen>());
  navigator->pop();
  settle();
  EXPECT_FALSE(shown<LocalImagePreviewScreen>());

  // The test never creates this file; the fake player only has to report the path it was given.
  EXPECT_NE(openLocalFileFullscreen(base, QStringLiteral("/tmp/clip.mov"), QStringLiteral("video/quicktime"), &clock), nullptr);
  EXPECT_TRUE(shown<LocalVideoPreviewScreen>());
  EXPECT_EQ(players.created.size(), 1u);
  EXPECT_EQ(players.last().path(), QStringLiteral("/tmp/clip.mov"));
}

TEST_F(LocalPreviewsTest, ThePictureZoomsUpToFiveTimesItsFitAndTheBackButtonCloses) {
  openLocalFileFullscreen(base, picturePath, QStringLiteral("image/png"), &clock);
  auto* screen = shown<LocalImagePreviewScreen>();
  ASSERT_TRUE(screen);
  // The picture is not there at once after opening, so this polls for up to 100 times 10 ms, about
  // a second, and the assertion after it reports a timeout.
  for (int i = 0; i < 100 && !screen->imageView()->hasImage(); ++i) QTest::qWait(10);
  ASSERT_TRUE(screen->imageView()->hasImage());
  EXPECT_FALSE(screen->spinnerShown());
  EXPECT_EQ(screen->imageView()->fullSize(), QSize(640, 480));
  saveShot(QStringLiteral("image_preview"));
  // Asks for 12 times the fit, well above the limit, and must end at exactly 5.
  screen->imageView()->zoomTo(12, screen->imageView()->rect().center());
  EXPECT_DOUBLE_EQ(screen->imageView()->zoom(), 5.0);
  EXPECT_EQ(screen->backButton()->geometry(), QRect(8, 8, 40, 40));
  QTest::mouseClick(screen->backButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(LocalPreviewsTest, TheVideoPlaysOnceTogglesByTapAndIsReleasedOnClose) {
  // A default QSize is invalid, so the player becomes ready without a usable video size; that is
  // what leads to the 16:9 fallback checked below.
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.readySize = QSize(); });
  openLocalFileFullscreen(base, QStringLiteral("/tmp/clip.mp4"), QStringLiteral("video/mp4"), &clock);
  auto* screen = shown<LocalVideoPreviewScreen>();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->body(), LocalVideoPreviewScreen::Body::player);
  FakeMediaPlayer& player = players.last();
  EXPECT_TRUE(player.calls.contains(QStringLiteral("setLooping 0")));
  EXPECT_TRUE(player.value().playing);
  // An aspect of 0 is shown at 16:9.
  EXPECT_DOUBLE_EQ(screen->playerArea()->shownAspect(), 16.0 / 9.0);
  const QRect video = screen->playerArea()->videoRect();
  // The rectangle has whole pixels, so its ratio may miss 16:9 by a little, while the aspect
  // itself is compared exactly above.
  EXPECT_NEAR(double(video.width()) / video.height(), 16.0 / 9.0, 0.02);
  EXPECT_EQ(screen->seekBar()->controller(), &player);
  EXPECT_FALSE(screen->playerArea()->playSymbolShown());
  QTest::mouseClick(screen->playerArea(), Qt::LeftButton);
  EXPECT_FALSE(player.value().playing);
  EXPECT_TRUE(screen->playerArea()->playSymbolShown());
  saveShot(QStringLiteral("video_preview_paused"));
  // At the end it stops, with the play symbol, and does not loop.
  QTest::mouseClick(screen->playerArea(), Qt::LeftButton);
  // The tap before this resumed the paused player, so the end is reported during playback, and the
  // play symbol has to come back because of the end, not the earlier pause.
  player.reportCompleted();
  settle();
  EXPECT_FALSE(player.value().playing);
  EXPECT_TRUE(screen->playerArea()->playSymbolShown());
  QTest::mouseClick(screen->backButton(), Qt::LeftButton);
  settle();
  // The fake outlives the screen that used it, so its state can still be read after the close.
  EXPECT_TRUE(player.disposed());
}

TEST_F(LocalPreviewsTest, ClosingWhileThePlayerInitialisesReleasesItWhenInitialisationEnds) {
  // Initialisation stays pending until the test calls releaseInitialize(), which holds the screen
  // in its loading state.
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; });
  openLocalFileFullscreen(base, QStringLiteral("/tmp/clip.mp4"), QStringLiteral("video/mp4"), &clock);
  // The QPointer turns null when the screen is deleted, so the check after the pop can tell that
  // it is gone without touching a freed object.
  QPointer<LocalVideoPreviewScreen> screen = shown<LocalVideoPreviewScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->body(), LocalVideoPreviewScreen::Body::loading);
  saveShot(QStringLiteral("video_preview_loading"));
  navigator->pop();
  settle();
  EXPECT_FALSE(screen);
  FakeMediaPlayer& player = players.last();
  // The screen is already gone, but its player must not be disposed in the middle of initialising.
  // The release follows once initialisation ends, and playback must never have been started in
  // between.
  EXPECT_FALSE(player.disposed());
  player.releaseInitialize();
  settle();
  EXPECT_TRUE(player.disposed());
  EXPECT_FALSE(player.calls.contains(QStringLiteral("play")));
}

TEST_F(LocalPreviewsTest, AVideoThatCannotBeOpenedShowsItsErrorText) {
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::notPlayable; });
  openLocalFileFullscreen(base, QStringLiteral("/tmp/clip.mp4"), QStringLiteral("video/mp4"), &clock);
  auto* screen = shown<LocalVideoPreviewScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->body(), LocalVideoPreviewScreen::Body::error);
  EXPECT_TRUE(screen->errorText()->contains(QStringLiteral("Could not determine type of stream")));
  // The failed player is released at once, while the screen stays open to show the error.
  EXPECT_TRUE(players.last().disposed());
  saveShot(QStringLiteral("video_preview_error"));
}

}  // namespace
}  // namespace app
