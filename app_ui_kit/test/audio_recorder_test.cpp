// The recorder sheet with a fake session on the fake clock: finish before the
// session exists, discard while it starts, one confirmation for two presses,
// finish while the confirmation is open, start and stop failures.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app_ui_kit/audio_recorder_sheet.h"
#include "app_ui_kit/sheet_parts.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

struct FakeSession : RecordingSession {
  int stops = 0, cancels = 0;
  bool stopFails = false;
  QCoro::Task<RecordingResult> stop() override {
    ++stops;
    auto wait = kitClock().sleep(10ms);
    co_await wait;
    if (stopFails) throw std::runtime_error("empty file");
    co_return RecordingResult{"/tmp/voice.ogg", 3000ms};
  }
  void cancel() override { ++cancels; }
};

struct Recorder {
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::chrono::milliseconds startTakes{100};
  bool startFails = false;
  int confirmations = 0;
  std::optional<bool> answerNow;  // none: the test answers through `answer`
  std::shared_ptr<bool> pending;
  QStringList errors;

  static QCoro::Task<std::shared_ptr<RecordingSession>> start(Recorder* r) {
    auto wait = kitClock().sleep(r->startTakes);
    co_await wait;
    if (r->startFails) throw std::runtime_error("no microphone");
    std::shared_ptr<RecordingSession> session = r->session;  // co_return moves from an lvalue
    co_return session;
  }
  static QCoro::Task<bool> confirm(Recorder* r) {
    ++r->confirmations;
    auto wait = kitClock().sleep(500ms);  // the user thinks
    co_await wait;
    co_return true;
  }
  AudioRecorderSheetOptions options() {
    return {"Voice message", "Cancel", [this] { return start(this); }, [this](QWidget*) { return confirm(this); },
            [this](QWidget*, const QString& e) { errors << e; }};
  }
};

QAbstractButton* button(TestWindow& win, const char* name) {
  Route* r = win.nav->current();
  return r && r->view() ? r->view()->findChild<QAbstractButton*>(name) : nullptr;
}

class RecorderSheet : public ::testing::Test {
 protected:
  KitEnvironment env;
  TestWindow win;
  Recorder rec;
};

}  // namespace

TEST_F(RecorderSheet, FinishEndsWithTheRecordingAndShowsTheElapsedTime) {
  auto result = watch(showAudioRecorderSheet(win.home, rec.options()));
  ASSERT_NE(button(win, "finish"), nullptr);
  button(win, "finish")->click();  // before the session exists: nothing
  EXPECT_EQ(rec.session->stops, 0);
  env.clock.advance(100ms);
  emit rec.session->elapsedChanged(65900ms);
  auto* elapsed = win.nav->current()->view()->findChild<StyledLabel*>("elapsed");
  ASSERT_NE(elapsed, nullptr);
  EXPECT_EQ(elapsed->text(), "01:05");
  // The red dot 10 px before the time.
  auto* dot = win.nav->current()->view()->findChild<QWidget*>("recordingDot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size(), QSize(12, 12));
  EXPECT_EQ(elapsed->mapTo(dot->parentWidget(), QPoint(0, 0)).x() - dot->geometry().right() - 1, 10);
  EXPECT_FALSE(win.nav->maybePop());  // back does not close it: it asks to discard
  EXPECT_EQ(rec.confirmations, 1);
  button(win, "finish")->click();  // finishing wins over the open question
  button(win, "finish")->click();  // finishing already
  env.clock.advance(20ms);
  ASSERT_TRUE(result->done);
  ASSERT_TRUE(*result->value);
  EXPECT_EQ((*result->value)->filePath, "/tmp/voice.ogg");
  EXPECT_EQ(rec.session->stops, 1);
  EXPECT_EQ(rec.session->cancels, 0);
  env.clock.advance(500ms);  // the late answer closes nothing
  EXPECT_EQ(win.nav->routes().size(), 1);
}

TEST_F(RecorderSheet, DiscardWhileStartingCancelsTheLateSession) {
  rec.startTakes = 1000ms;
  auto result = watch(showAudioRecorderSheet(win.home, rec.options()));
  button(win, "discard")->click();
  button(win, "discard")->click();  // one confirmation only
  EXPECT_EQ(rec.confirmations, 1);
  env.clock.advance(600ms);  // confirmed before the session arrives
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(*result->value);
  env.clock.advance(1000ms);
  EXPECT_EQ(rec.session->cancels, 1);  // the session that came late
}

TEST_F(RecorderSheet, DiscardAfterTheStartCancelsTheRecording) {
  auto result = watch(showAudioRecorderSheet(win.home, rec.options()));
  env.clock.advance(100ms);
  button(win, "discard")->click();
  env.clock.advance(500ms);
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(*result->value);
  EXPECT_EQ(rec.session->cancels, 1);
  EXPECT_EQ(rec.session->stops, 0);
}

TEST_F(RecorderSheet, FinishWhileTheConfirmationIsOpenWins) {
  auto result = watch(showAudioRecorderSheet(win.home, rec.options()));
  env.clock.advance(100ms);
  button(win, "discard")->click();
  button(win, "finish")->click();
  env.clock.advance(20ms);
  ASSERT_TRUE(result->done);
  ASSERT_TRUE(*result->value);  // finished with the recording
  env.clock.advance(600ms);      // the late confirmation closes nothing
  EXPECT_EQ(rec.session->cancels, 0);
}

TEST_F(RecorderSheet, StartAndStopFailuresReachTheCaller) {
  rec.startFails = true;
  auto failed = watch(showAudioRecorderSheet(win.home, rec.options()));
  env.clock.advance(100ms);
  ASSERT_TRUE(failed->done);
  EXPECT_FALSE(*failed->value);
  EXPECT_EQ(rec.errors, QStringList{"no microphone"});
  QApplication::processEvents();
  rec.startFails = false;
  rec.session->stopFails = true;
  auto stopped = watch(showAudioRecorderSheet(win.home, rec.options()));
  env.clock.advance(100ms);
  button(win, "finish")->click();
  env.clock.advance(20ms);
  ASSERT_TRUE(stopped->done);
  EXPECT_FALSE(*stopped->value);
  EXPECT_EQ(rec.errors.last(), "empty file");
}
