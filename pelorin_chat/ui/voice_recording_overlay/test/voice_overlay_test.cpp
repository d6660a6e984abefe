// The voice recording overlay: its geometry as tables, the clocks on a fake
// clock, the amplitude buffer, the buttons while sending, and screenshots of
// both phases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cmath>

#include "app_ui_kit/audio_recorder_sheet.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/voice_recording_overlay/voice_overlay_geometry.h"
#include "ui/voice_recording_overlay/voice_recording_overlay.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using namespace voice_overlay;

TEST(VoiceOverlayGeometry, TimerAndAmplitudeBuffer) {
  EXPECT_EQ(timerText(65s), QStringLiteral("01:05"));
  EXPECT_EQ(timerText(0s), QStringLiteral("00:00"));
  // Minutes do not roll over into hours, so an hour reads as sixty minutes.
  EXPECT_EQ(timerText(3600s), QStringLiteral("60:00"));
  QList<double> buffer;
  // The buffer holds at most 36 samples and drops the oldest first. Of the 40 values 0.00 to 0.39,
  // the first four go, which leaves 0.04 at the front.
  for (int i = 0; i < 40; ++i) appendAmplitude(buffer, i / 100.0);
  ASSERT_EQ(buffer.size(), 36);
  EXPECT_DOUBLE_EQ(buffer.front(), 0.04);
  EXPECT_DOUBLE_EQ(buffer.back(), 0.39);
}

TEST(VoiceOverlayGeometry, WaveformBars) {
  QList<double> values(25, 0.5);
  values.back() = 1;
  values[values.size() - 2] = 0;
  const QList<QLineF> bars = waveformBars(values, 100, 28);
  // Bars stand 5 apart, so 20 fit into a width of 100, from x 1.5 to 1.5 + 19 * 5 = 96.5. With 25
  // values only the newest 20 are drawn: bars[18] shows values[23], the zero set above.
  ASSERT_EQ(bars.size(), 20);
  EXPECT_DOUBLE_EQ(bars.front().x1(), 1.5);
  EXPECT_DOUBLE_EQ(bars.back().x1(), 96.5);  // the newest at the right edge
  EXPECT_DOUBLE_EQ(bars.back().length(), 24);  // amplitude 1: height - 4
  // Silence still draws a short bar, so the waveform has no gaps.
  EXPECT_DOUBLE_EQ(bars[18].length(), 3);      // amplitude 0
  EXPECT_DOUBLE_EQ(bars.back().center().y(), 14);
  EXPECT_TRUE(waveformBars({}, 100, 28).isEmpty());
}

TEST(VoiceOverlayGeometry, MicPillLabelColourPulseAndLock) {
  struct Row {
    double cancel;
    double label;
    double width;
  };
  // The width grows evenly with the cancel progress, 44 + 116 * cancel: 0.45 gives 96.2. The label
  // stays hidden up to 0.45 and then fades in over the remaining 0.55, so 0.725 gives 0.275 / 0.55
  // = 0.5.
  for (const Row& r : {Row{0, 0, 44}, Row{0.45, 0, 96.2}, Row{0.725, 0.5, 128.1}, Row{1, 1, 160}}) {
    const MicPill pill = micPill(r.cancel, 0, false, 1, 0);
    EXPECT_NEAR(pill.labelOpacity, r.label, 1e-9) << r.cancel;
    EXPECT_NEAR(pill.width, r.width, 1e-9) << r.cancel;
  }
  const MicPill full = micPill(1, 0, false, 1, 0.25);
  EXPECT_EQ(full.color, QColor::fromRgba(kAlarmRed));
  // At full cancel the rings are gone, even at a pulse phase that would otherwise show them.
  EXPECT_TRUE(micPulse(full.t, false, 0.25, 1, 400).isEmpty());
  EXPECT_EQ(micPill(0, 0, false, 1, 0).color, QColor::fromRgba(kRecordingBlue));
  EXPECT_NEAR(micPill(0, 0, false, 1, 0.25).scale, 1.1, 1e-9);
  // Shrinking while cancelling takes the pill back towards rest.
  EXPECT_NEAR(micPill(1, 0.5, false, 1, 0).width, 102, 1e-9);
  // Two rings at rest, plus the flash during the intro.
  EXPECT_EQ(micPulse(0, false, 0, 1, 400).size(), 2);
  EXPECT_EQ(micPulse(0, false, 0, 0.5, 400).size(), 3);
  // The flash is the third entry, after the two rings. It grows from 22, half the resting pill's
  // width, to 340; halfway through the intro that is 22 + 159 = 181.
  EXPECT_NEAR(micPulse(0, false, 0, 0.5, 400)[2].radius, 22 + (340 - 22) * 0.5, 1e-9);
  // Sending: no pulse, a ring in place of the microphone, no lock.
  const MicPill sending = micPill(0.8, 0, true, 1, 0.25);
  EXPECT_TRUE(sending.progressRing);
  // Sending overrides the drag and the pulse: a cancel progress of 0.8 still gives t 0, and pulse
  // phase 0.25, which scales the resting pill to 1.1, leaves it at 1.
  EXPECT_EQ(sending.t, 0);
  EXPECT_EQ(sending.scale, 1);
  EXPECT_TRUE(micPulse(0, true, 0.1, 0.5, 400).isEmpty());
  EXPECT_FALSE(lockPill(true, true, 0.5, 0).visible);
  EXPECT_FALSE(lockPill(false, false, 0.5, 0).visible);
  // The lock needs the first flag set and the second, sending, clear. Half progress shows it open;
  // it closes only when progress reaches 1 below.
  const LockPill rising = lockPill(true, false, 0.5, 1);
  EXPECT_TRUE(rising.visible);
  EXPECT_EQ(rising.rise, 88);
  EXPECT_FALSE(rising.closed);
  EXPECT_TRUE(lockPill(true, false, 1, 0).closed);
}

TEST(VoiceOverlayClocks, RepeatBackAndForthOnceAndExit) {
  testing_support::FakeClock clock;
  OverlayClocks clocks(clock, false);
  // The clocks read the fake clock on each call, so advancing it is enough; no event loop or timer
  // runs here.
  clock.advance(190ms);
  EXPECT_NEAR(clocks.intro(), 0.5, 1e-9);
  clock.advance(210ms);  // 400 ms
  // The intro is past its end at 400 ms and holds at 1, while the pulse goes on repeating, a
  // quarter through its 1600 ms round.
  EXPECT_EQ(clocks.intro(), 1);
  EXPECT_NEAR(clocks.pulse(), 0.25, 1e-9);
  clock.advance(1000ms);  // 1400 ms: chevron on its way back, red dot too
  // One way takes 1100 ms for the chevron and 900 ms for the dot; past that the value falls again.
  // At 1400 ms the chevron is at 2 - 1.273 = 0.727 and the dot at 2 - 1.556 = 0.444.
  EXPECT_NEAR(clocks.chevron(), 2 - 1400.0 / 1100, 1e-9);
  EXPECT_NEAR(clocks.redDot(), 2 - 1400.0 / 900, 1e-9);
  EXPECT_EQ(clocks.exit(), 0);
  // The exit counts from this call, not from construction: it is 0 after 1400 ms and 0.5 only 160
  // ms after the start.
  clocks.startExit();
  clock.advance(160ms);
  EXPECT_NEAR(clocks.exit(), 0.5, 1e-9);
  // The exit has two parts in sequence: the shrink is complete at 0.55, and only then does the
  // fade begin.
  EXPECT_EQ(exitParts(0.55).fade, 0);
  EXPECT_NEAR(exitParts(0.55).shrink, 1, 1e-9);
  EXPECT_NEAR(exitParts(1).fade, 1, 1e-9);
  clocks.resetExit();
  EXPECT_EQ(clocks.exit(), 0);
  // With the second argument true, the exit counts as finished without startExit having been
  // called.
  EXPECT_EQ(OverlayClocks(clock, true).exit(), 1);
}

// Supplies only the overrides; the tests drive the overlay by emitting the inherited amplitude
// signal by hand.
class FakeRecording : public kit::RecordingSession {
 public:
  QCoro::Task<kit::RecordingResult> stop() override { co_return kit::RecordingResult{}; }
  void cancel() override {}
};

// The callbacks from inputs() capture this, so a stage must stay in place and outlive the overlay
// using them. The tests therefore declare it first, which destroys it last.
struct OverlayStage {
  testing_support::FakeClock clock;
  int cancels = 0;
  int sends = 0;
  VoiceRecordingOverlayInputs inputs(VoiceRecordingPhase phase) {
    VoiceRecordingOverlayInputs in;
    in.phase = phase;
    in.elapsed = 65s;
    in.onCancel = [this] { ++cancels; };
    in.onSend = [this] { ++sends; };
    return in;
  }
};

TEST(VoiceRecordingOverlayTest, AmplitudesFromTheStreamKeepTheLast36) {
  OverlayStage stage;
  VoiceRecordingOverlay overlay(stage.clock, stage.inputs(VoiceRecordingPhase::locked));
  EXPECT_TRUE(overlay.amplitudes().isEmpty());
  FakeRecording first;
  FakeRecording second;
  overlay.setAmplitudeStream(&first);
  for (int i = 0; i < 50; ++i) emit first.amplitude(i / 50.0);
  ASSERT_EQ(overlay.amplitudes().size(), 36);
  EXPECT_DOUBLE_EQ(overlay.amplitudes().back(), 49 / 50.0);
  // A new stream: the old one is no longer heard.
  overlay.setAmplitudeStream(&second);
  emit first.amplitude(0.0);
  emit second.amplitude(0.25);
  EXPECT_DOUBLE_EQ(overlay.amplitudes().back(), 0.25);
  // Index 34 still holds the first stream's last value. This shows that switching streams keeps
  // the buffer and that the 0.0 sent by the old stream was not added; otherwise 0.0 would stand
  // here.
  EXPECT_DOUBLE_EQ(overlay.amplitudes()[34], 49 / 50.0);
}

TEST(VoiceRecordingOverlayTest, SendingDisablesTheButtonsAndHidesTheLock) {
  OverlayStage stage;
  VoiceRecordingOverlay overlay(stage.clock, stage.inputs(VoiceRecordingPhase::locked));
  // The click positions come from the overlay's own rectangles, which depend on its size, so it is
  // resized before they are read.
  overlay.resize(360, 48 + VoiceRecordingOverlay::kAboveStrip);
  overlay.show();
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.deleteButtonRect().center().toPoint());
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.sendButtonRect().center().toPoint());
  EXPECT_EQ(stage.cancels, 1);
  EXPECT_EQ(stage.sends, 1);
  auto sending = stage.inputs(VoiceRecordingPhase::locked);
  sending.sending = true;
  overlay.setInputs(sending);
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.deleteButtonRect().center().toPoint());
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.sendButtonRect().center().toPoint());
  // The counts stay at 1 from the clicks before sending, so neither button called back again.
  EXPECT_EQ(stage.cancels, 1);
  EXPECT_EQ(stage.sends, 1);

  auto pressing = stage.inputs(VoiceRecordingPhase::pressing);
  pressing.lockProgress = 0.5;
  overlay.setInputs(pressing);
  ASSERT_TRUE(overlay.lockPillRect().has_value());
  EXPECT_EQ(overlay.lockPillRect()->bottom(), overlay.stripRect().top() - 88);
  EXPECT_EQ(overlay.lockPillRect()->right(), overlay.width() - 4);
  pressing.sending = true;
  overlay.setInputs(pressing);
  EXPECT_FALSE(overlay.lockPillRect().has_value());
}

// Counts its paints: a stand-in for the message list under the overlay's upper area.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  // Draws nothing. Qt repaints a widget lying under a translucent sibling when the sibling updates
  // that area, so the count reveals how far the overlay's updates reach.
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(VoiceRecordingOverlayTest, LockedFramesRepaintOnlyTheStrip) {
  OverlayStage stage;
  QWidget window;
  window.resize(360, 48 + VoiceRecordingOverlay::kAboveStrip);
  // Made before the overlay, because later siblings are stacked on top.
  auto* below = new PaintCounter(&window);
  below->setGeometry(0, 0, 360, VoiceRecordingOverlay::kAboveStrip);
  auto* overlay = new VoiceRecordingOverlay(stage.clock, stage.inputs(VoiceRecordingPhase::pressing), &window);
  overlay->setGeometry(window.rect());
  FakeRecording recording;
  overlay->setAmplitudeStream(&recording);
  window.show();
  // Without an exposed window no paint events arrive, and the counts would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      stage.clock.advance(16ms);
      emit recording.amplitude(0.5);
      // Updates are queued and merged, so each frame must run the event loop for its paint to
      // happen before the next one.
      QCoreApplication::processEvents();
    }
  };
  // Pressing: the pulse and the lock pill spread over the area above.
  frames(1);
  // The baseline is taken after one frame, so that paints from first showing the window are not
  // counted.
  int before = below->paints;
  frames(5);
  EXPECT_GT(below->paints, before);
  // Locked: the timer, the red dot and the waveform change; the area above stays.
  auto locked = stage.inputs(VoiceRecordingPhase::locked);
  overlay->setInputs(locked);
  // The change of phase may itself repaint the upper area, as the lock pill has to disappear; this
  // frame takes that in before the new baseline.
  frames(1);
  before = below->paints;
  locked.elapsed = 66s;
  overlay->setInputs(locked);
  frames(5);
  EXPECT_EQ(below->paints, before);
}

TEST(VoiceRecordingOverlayTest, Screenshots) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  // The pictures are made on request only; an unset or empty variable skips the test.
  if (dir.isEmpty()) GTEST_SKIP() << "PELORIN_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  struct Scene {
    const char* name;
    VoiceRecordingPhase phase;
    double cancel;
    double lock;
    bool sending;
  };
  const Scene scenes[] = {
      {"pressing", VoiceRecordingPhase::pressing, 0, 0, false},
      {"pressing_cancel_70", VoiceRecordingPhase::pressing, 0.7, 0, false},
      {"pressing_lock_100", VoiceRecordingPhase::pressing, 0, 1, false},
      {"locked", VoiceRecordingPhase::locked, 0, 0, false},
      {"locked_sending", VoiceRecordingPhase::locked, 0, 0, true},
  };
  for (bool dark : {false, true}) {
    for (const Scene& scene : scenes) {
      // A new stage per picture starts the clock afresh, so no scene inherits animation time from
      // the one before.
      OverlayStage stage;
      QWidget window;
      window.resize(420, 48 + VoiceRecordingOverlay::kAboveStrip + 16);
      kit::ThemeData::install(&window, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
      window.setAutoFillBackground(true);
      QPalette palette;
      palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x22, 0x26) : QColor(0xe8, 0xea, 0xee));
      window.setPalette(palette);
      auto in = stage.inputs(scene.phase);
      in.cancelProgress = scene.cancel;
      in.lockProgress = scene.lock;
      in.sending = scene.sending;
      auto* overlay = new VoiceRecordingOverlay(stage.clock, in, &window);
      overlay->setGeometry(8, 8, 404, 48 + VoiceRecordingOverlay::kAboveStrip);
      FakeRecording recording;
      overlay->setAmplitudeStream(&recording);
      // Fills the 36-sample buffer exactly, with a fixed wave between 0.05 and 0.95, so the
      // waveform is the same in every run.
      for (int i = 0; i < 36; ++i) emit recording.amplitude(0.5 + 0.45 * std::sin(i * 0.7));
      window.show();
      // Moves past the intro, which is over by 400 ms, to one fixed moment of the repeating
      // animations.
      stage.clock.advance(1500ms);
      const QString file = dir + u'/' + QLatin1String(scene.name) + (dark ? "_dark" : "_light") + ".png";
      // The test fails only if the picture can't be written, for example as pressing_dark.png; its
      // content is not compared with anything.
      EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }
  }
}

}  // namespace
}  // namespace app
