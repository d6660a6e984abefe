// The video preview on the real player: an H.264 clip made by ffmpeg plays
// once, stops at its end with the play symbol, and a tap plays it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app_core_kit/clock.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/media_player.h"
#include "services/media/player/test/media_test_files.h"
#include "ui/local_previews/local_file_previews.h"
#include "ui/media_viewers/fullscreen_video_screen.h"

namespace app {
namespace {

// Polls pred every 20 ms and lets Qt's event loop run in between, so callbacks and timers go on
// while the test waits. The limit counts only these waits: 2000 allows up to 100 of them. The
// closing call decides the result, so a condition that comes true during the last wait still
// counts, but pred also runs again after it has succeeded and must bear repeating.
template <typename Pred>
bool waitFor(Pred pred, int ms) {
  for (int waited = 0; waited < ms && !pred(); waited += 20) QTest::qWait(20);
  return pred();
}

TEST(LocalVideoPreviewClip, PlaysOnceAndShowsThePlaySymbolAtItsEnd) {
  QTemporaryDir temp;
  const QString clip = temp.filePath(QStringLiteral("clip.mp4"));
  ASSERT_TRUE(testing_support::makeTestClip(clip, QStringLiteral("libx264"), QStringLiteral("aac"), 320, 180, 1.0));
  // Declared before the window, so it is destroyed after the window and the screens that were
  // given its address.
  RealClock clock;
  QWidget window;
  window.resize(640, 480);
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 640, 480);
  QWidget* base = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) { return base = new QWidget(parent); }));
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  window.show();
  QTest::qWait(50);
  ASSERT_TRUE(openLocalFileFullscreen(base, clip, QStringLiteral("video/mp4"), &clock));
  LocalVideoPreviewScreen* screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window.findChild<LocalVideoPreviewScreen*>()) != nullptr; }, 2000));
  // A failed start also leaves the loading state, so the next check tells the two apart and prints
  // the error text.
  ASSERT_TRUE(waitFor([&] { return screen->body() != LocalVideoPreviewScreen::Body::loading; }, 15000));
  ASSERT_EQ(screen->body(), LocalVideoPreviewScreen::Body::player) << screen->errorText().value_or(QString()).toStdString();
  MediaPlayer* player = screen->controller();
  EXPECT_TRUE(waitFor([&] { return player->value().playing; }, 5000));
  EXPECT_NEAR(screen->playerArea()->shownAspect(), 16.0 / 9.0, 0.01);
  ASSERT_TRUE(waitFor([&] { return player->value().completed; }, 10000));
  // Leaves time for a restart to show, so that the checks below would catch a player that loops.
  QTest::qWait(300);
  EXPECT_FALSE(player->value().playing);
  EXPECT_FALSE(player->value().looping);
  EXPECT_TRUE(screen->playerArea()->playSymbolShown());
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    window.grab().save(dir + QStringLiteral("/video_preview_ended.png"));
  }
  QTest::mouseClick(screen->playerArea(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return player->value().playing; }, 5000));
  // The clip is playing again at this point, so this closes the preview in the middle of playback;
  // the wait after it lets the resulting events run before the window and the clock go.
  navigator->pop();
  QTest::qWait(200);
}

}  // namespace
}  // namespace app
