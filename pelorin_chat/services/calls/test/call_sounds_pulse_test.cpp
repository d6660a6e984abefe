// The caller's ringback on the real player and the test sound server: it
// starts at 2050 ms into its file, comes round to the start again, plays as
// one stream on the server, and the stream goes with stop.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include "app_core_kit/clock.h"
#include "services/calls/call_sounds.h"
#include "services/media/player/qt_media_player.h"
#include "testing/pulse_streams.h"

namespace {

using namespace std::chrono_literals;

void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "app_call_sounds_pulse_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

TEST(CallSoundsOnTheSoundServer, TheRingbackPlaysFrom2050msAndLoops) {
  ensureGuiApp();
  app::RealClock clock;
  std::vector<std::shared_ptr<app::MediaPlayer>> made;
  app::MediaPlayers::factory = [&made](const QString& path) {
    auto player = std::make_shared<app::QtMediaPlayer>(path);
    made.push_back(player);
    return player;
  };
  auto ringback = std::make_shared<app::CallRingback>(false, &clock);
  auto playing = ringback->play();
  ASSERT_TRUE(QTest::qWaitFor([&made] { return !made.empty() && made[0]->value().playing; }, 10000));
  app::MediaPlayer& player = *made[0];
  EXPECT_TRUE(player.value().looping);
  std::vector<qint64> positions;
  player.addListener([&player, &positions] {
    if (player.value().playing) positions.push_back(player.value().position.count());
  });
  // Round to the start: a position below 2050 after the file's end (4.05 s).
  const bool wrapped = QTest::qWaitFor(
      [&positions] {
        return positions.size() > 1 && std::any_of(positions.begin() + 1, positions.end(), [](qint64 p) { return p < 1500; });
      },
      8000);
  ASSERT_FALSE(positions.empty());
  EXPECT_GE(positions.front(), 2040) << "the first pass starts at 2050 ms";
  EXPECT_LT(positions.front(), 3000);
  EXPECT_TRUE(wrapped) << "last position " << positions.back();
  EXPECT_EQ(testing_support::ownStreamSinks().size(), 1);

  ringback->stop();
  ASSERT_TRUE(ringback->closing());
  EXPECT_TRUE(QTest::qWaitFor([&ringback] { return ringback->closing()->done(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([] { return testing_support::ownStreamSinks().isEmpty(); }, 5000))
      << testing_support::ownStreamSinks().join(',').toStdString();
  app::MediaPlayers::factory = nullptr;
  // The players' back-end objects (and their sound-server connections) go
  // while the application runs, not in the exit handlers.
  ringback.reset();
  made.clear();
  QTest::qWait(200);
}

}  // namespace
