// The seek bar: its time labels, the slider's range, and the drag rules.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "services/media/player/test/fake_media_player.h"
#include "testing/qt_test_support.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "viewer_fixture.h"

using namespace std::chrono_literals;
using testing_support::FakeMediaPlayer;
using testing_support::runTask;

namespace app::test {
namespace {

// Labels are made from microseconds and cut down to whole seconds, not rounded: 59.9 s stays
// "0:59". Hours appear only from 3600 s on, and the minutes then get two digits: 3725 s is 1 h, 2
// min and 5 s, so "1:02:05".
TEST(VideoTimeLabel, Table) {
  const std::pair<qint64, const char*> table[] = {
      {0, "0:00"},
      {7'000'000, "0:07"},
      {59'900'000, "0:59"},
      {61'000'000, "1:01"},
      {750'000'000, "12:30"},
      {3'599'000'000LL, "59:59"},
      {3'600'000'000LL, "1:00:00"},
      {3'725'000'000LL, "1:02:05"},
      {36'000'000'000LL, "10:00:00"},
  };
  for (const auto& [micros, label] : table) EXPECT_EQ(videoTimeLabel(micros), QString::fromLatin1(label)) << micros;
}

// Gives each test a fake player that is already initialized, as the bar takes its range from the
// player's duration. The calls are cleared afterwards, so the expected lists hold only what came
// later.
class VideoSeekBarTest : public ViewerFixture {
 protected:
  std::shared_ptr<FakeMediaPlayer> player = std::make_shared<FakeMediaPlayer>();
  void SetUp() override {
    runTask(player->initialize());  // ten seconds long
    player->calls.clear();
  }
};

TEST_F(VideoSeekBarTest, RangeAndLabelsFollowThePlayer) {
  VideoSeekBar bar(player);
  // The slider counts in milliseconds, so ten seconds make a range up to 10,000.
  EXPECT_EQ(bar.maximum(), 10'000);
  player->reportPosition(61'500ms);  // beyond the end: clamped
  EXPECT_EQ(bar.value(), 10'000);
  player->reportPosition(7'400ms);
  EXPECT_EQ(bar.value(), 7'400);
  EXPECT_EQ(bar.positionLabel(), QStringLiteral("0:07"));
  EXPECT_EQ(bar.durationLabel(), QStringLiteral("0:10"));

  // A video shorter than a millisecond.
  MediaPlayerValue tiny = player->value();
  // A duration of zero would leave the slider without a range, so the maximum is held at 1; the
  // position of 3 ms is then clamped to it.
  tiny.duration = 0ms;
  tiny.position = 3ms;
  player->report(tiny);
  EXPECT_EQ(bar.maximum(), 1);
  EXPECT_EQ(bar.value(), 1);
}

TEST_F(VideoSeekBarTest, DragWhilePausedDoesNotStartPlayback) {
  VideoSeekBar bar(player);
  // Starting a drag does not seek by itself, so 1000 is missing from the calls expected below.
  bar.dragStart(1000);
  bar.dragUpdate(2000.4);
  bar.dragUpdate(3000.6);
  EXPECT_EQ(bar.value(), 3000.6);
  runTask(bar.dragEnd(4000.5));
  // The bar keeps the fraction while dragging, but the player gets whole milliseconds, rounded:
  // 2000.4 becomes 2000, 3000.6 becomes 3001 and 4000.5 becomes 4001. There is no "pause" or
  // "play", as the player was not playing.
  EXPECT_EQ(player->calls, QStringList({"seekTo 2000", "seekTo 3001", "seekTo 4001"}));
  EXPECT_FALSE(player->value().playing);
  EXPECT_FALSE(bar.dragValue());
}

TEST_F(VideoSeekBarTest, DragWhilePlayingPausesAndResumes) {
  VideoSeekBar bar(player);
  runTask(player->play());
  // Drops the "play" made by the test itself, so the one in the list below can only come from the
  // end of the drag.
  player->calls.clear();
  bar.dragStart(500);
  EXPECT_FALSE(player->value().playing);
  bar.dragUpdate(6000);
  // The player's own updates do not move the bar during the drag.
  player->reportPosition(100ms);
  EXPECT_EQ(bar.value(), 6000);
  runTask(bar.dragEnd(6000));
  // The update and the end both seek, even to the same place, and playback resumes only after the
  // last seek.
  EXPECT_EQ(player->calls, QStringList({"pause", "seekTo 6000", "seekTo 6000", "play"}));
  EXPECT_TRUE(player->value().playing);
  EXPECT_FALSE(bar.dragValue());
}

TEST_F(VideoSeekBarTest, MouseDragSeeksAlongTheTrackAndANewControllerDropsTheDrag) {
  VideoSeekBar bar(player);
  bar.resize(400, 40);
  bar.show();
  const QRectF track = bar.trackRect();
  ASSERT_GT(track.width(), 100);
  const QPoint start(int(track.left() + track.width() / 4), 20);
  const QPoint end(int(track.left() + track.width() * 3 / 4), 20);
  QTest::mousePress(&bar, Qt::LeftButton, {}, start);
  QTest::mouseMove(&bar, end);
  ASSERT_TRUE(bar.dragValue());
  // Three quarters of ten seconds is 7500 ms. The point is cut to a whole pixel, and on a track
  // wider than 100 pixels one pixel is worth less than 100 ms, which the tolerance covers.
  EXPECT_NEAR(*bar.dragValue(), 7500, 100);
  ASSERT_FALSE(player->calls.isEmpty());
  EXPECT_TRUE(player->calls.last().startsWith("seekTo 7"));

  auto other = std::make_shared<FakeMediaPlayer>();
  runTask(other->initialize());
  // The swap comes while the button is still down. The drag value belongs to the old video, so it
  // is dropped and the bar shows the new player's position.
  bar.setController(other);
  EXPECT_FALSE(bar.dragValue());
  EXPECT_EQ(bar.value(), 0);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, end);
  EXPECT_TRUE(other->calls.filter("seekTo").isEmpty()) << "the release of the old drag does nothing";
}

// With digits of different widths a running time label would change its width from second to
// second. Each digit is compared with the zero.
TEST_F(VideoSeekBarTest, LabelDigitsAllHaveOneWidth) {
  QFont base;
  base.setPixelSize(12);
  const QFontMetricsF metrics(tabularDigitsFont(base));
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit) EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(digit)), zero, 0.01);
}

}  // namespace
}  // namespace app::test
