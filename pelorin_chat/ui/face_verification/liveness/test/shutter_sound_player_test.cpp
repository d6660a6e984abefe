// The step sounds through the real player. With the PulseAudio fixture's null
// sink a step sound plays to its end; without an audio server
// (PELORIN_NO_AUDIO_DEVICE) the three files are still extracted and whatever
// fails is only printed.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "services/media/player/qt_media_player.h"
#include "testing/qt_test_support.h"
#include "ui/face_verification/liveness/shutter_sound.h"

namespace {

using namespace app;

TEST(ShutterSoundPlayer, PlaysAStepSoundOnTheRealPlayer) {
  testing_support::ensureCoreApp();
  std::vector<std::shared_ptr<MediaPlayer>> made;
  MediaPlayers::factory = [&made](const QString& path) {
    made.push_back(std::make_shared<QtMediaPlayer>(path));
    return made.back();
  };
  QTemporaryDir temp;
  QStringList printed;
  ShutterSound sound({}, [&temp] { return temp.path(); }, [&printed](const QString& line) { printed << line; });
  testing_support::runTask(sound.preload());
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 3);
  ASSERT_EQ(printed.size(), 3);
  for (const QString& line : printed) EXPECT_TRUE(line.startsWith(QStringLiteral("[ShutterSound] preload"))) << line.toStdString();

  if (qEnvironmentVariableIsSet("PELORIN_NO_AUDIO_DEVICE")) {
    sound.playStepFeedback();
    sound.play();
  } else {
    for (const QString& line : printed) {
      EXPECT_FALSE(line.contains(QStringLiteral("error"))) << line.toStdString();
      EXPECT_FALSE(line.endsWith(QStringLiteral(": null мс"))) << line.toStdString();
    }
    ASSERT_EQ(made.size(), 3u);
    sound.playStepFeedback();
    const MediaPlayer& stepPassed = *made[1];
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepPassed.value().completed || stepPassed.value().errorDescription; },
                                10'000));
    EXPECT_FALSE(stepPassed.value().errorDescription);
  }
  testing_support::runTask(sound.dispose());
  MediaPlayers::factory = nullptr;
}

}  // namespace
