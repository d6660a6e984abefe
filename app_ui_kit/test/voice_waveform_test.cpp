// The waveform's bars and the recorder's elapsed text.
#include <gtest/gtest.h>

#include "app_ui_kit/voice_waveform.h"
#include "kit_test_support.h"

using namespace kit;
using namespace std::chrono_literals;

TEST(VoiceWaveform, BarsFromTheNewestValues) {
  QList<double> values;
  for (int i = 0; i < 200; ++i) values << (i % 2 ? 1.0 : 0.0);
  const QList<QLineF> bars = voiceWaveformBars(values, 400, 32);
  ASSERT_EQ(bars.size(), 80);
  EXPECT_DOUBLE_EQ(bars.last().x1(), 396.5);
  EXPECT_DOUBLE_EQ(bars.first().x1(), 1.5);
  EXPECT_DOUBLE_EQ(bars.last().length(), 28);   // the newest value is 1
  EXPECT_DOUBLE_EQ(bars[78].length(), 3);       // a 0 draws a 3 px bar
  EXPECT_DOUBLE_EQ(bars.last().center().y(), 16);
  EXPECT_EQ(voiceWaveformBars({0.5, 0.5}, 400, 32).size(), 2);  // fewer values than room
  EXPECT_DOUBLE_EQ(voiceWaveformBars({0.5}, 400, 32).first().x1(), 396.5);
  EXPECT_TRUE(voiceWaveformBars({}, 400, 32).isEmpty());
  EXPECT_TRUE(voiceWaveformBars({1}, 400, 6).isEmpty());
}

// Of 1030 appended values the six oldest, 0 to 5, are dropped, so the first one kept is 6 / 1030.
TEST(VoiceWaveform, KeepsTheLast1024Values) {
  kit_test::app();
  VoiceWaveform waveform;
  for (int i = 0; i < 1030; ++i) waveform.append(i / 1030.0);
  ASSERT_EQ(waveform.values().size(), 1024);
  EXPECT_DOUBLE_EQ(waveform.values().first(), 6 / 1030.0);
}

// Part seconds are cut, not rounded, and minutes run past 59 without an hours field.
TEST(VoiceWaveform, ElapsedText) {
  EXPECT_EQ(formatRecordingElapsed(65900ms), "01:05");
  EXPECT_EQ(formatRecordingElapsed(0ms), "00:00");
  EXPECT_EQ(formatRecordingElapsed(6000s), "100:00");
}
