// The action button and voice messages in a real chat screen with the
// program's composer, on the fake clock, with a scripted recorder: taps
// switch and keep the mode, a held press records, slides cancel or lock, a
// release sends after a second of recording and not before, and a start
// that completes after its press ended never keeps recording.

#include <gtest/gtest.h>

#include "attach_stage.h"
#include "fake_recording_session.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"
#include "ui/voice_recording_overlay/voice_recording_overlay.h"

namespace app::composer {
namespace {

using namespace std::chrono_literals;
using app::test::FakeRecordingSession;

// A session whose start waits until the test lets it complete.
class HeldStartSession : public FakeRecordingSession {
 public:
  using FakeRecordingSession::FakeRecordingSession;
  // Started in the initializer, so a start() that waits on the gate stays pending until the test
  // calls finish().
  std::shared_ptr<QPromise<void>> gate = [] {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
  }();
  // The base start runs after the gate opens, so "start" appears among the events no earlier than
  // that. A test can release the press or close the screen in between.
  QCoro::Task<> start() override {
    QFuture<void> waiting = gate->future();
    co_await waiting;
    QCoro::Task<> starting = FakeRecordingSession::start();
    co_await std::move(starting);
  }
};

// Fixture that replaces the recorder's permission and session hooks and runs the screen on the
// fake clock. The flags permission, holdStart and startFails are read when a press starts
// recording, so a test sets them before hold().
class ChatVoiceTest : public test::AttachStage {
 protected:
  ChatVoiceTest() {
    // Set before openScreen(), so the composer's timers are built on the fake clock.
    screenClock = clock.get();
    AudioRecorderService::hasPermission = [this]() -> QCoro::Task<bool> { co_return permission; };
    // Keeps a second reference to each session it hands out. sessions.back() is the latest
    // recording, and its events stay readable after the composer has let go of it.
    AudioRecorderService::newSession = [this]() -> std::shared_ptr<RecordingSession> {
      std::shared_ptr<FakeRecordingSession> s = holdStart ? std::make_shared<HeldStartSession>(*clock)
                                                          : std::make_shared<FakeRecordingSession>(*clock);
      s->elapsedSteps = 50;
      s->startFails = startFails;
      sessions.push_back(s);
      return s;
    };
    openScreen();
  }
  // The screen closes first, while the hooks and the preferences still exist. The hooks are static
  // and capture this fixture, so they are emptied before it goes away.
  ~ChatVoiceTest() override {
    closeScreen();
    AudioRecorderService::hasPermission = {};
    AudioRecorderService::newSession = {};
  }
  AttachServices services() override {
    AttachServices s = AttachStage::services();
    s.preferences = [this]() -> PreferenceStore* { return prefs.get(); };
    s.sendVoiceFile = [this](QString chat, QString path, QString type) { return recordVoice(chat, path, type); };
    // Counts the openings and answers with no photo, as when the user backs out of the camera.
    s.capturePhoto = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
      ++cameraOpened;
      co_return std::nullopt;
    };
    return s;
  }
  // Notes chat, path and type in one string instead of sending. The arguments come by value, so
  // the coroutine owns its copies.
  QCoro::Task<std::optional<QString>> recordVoice(QString chat, QString path, QString type) {
    voiceSends << chat + "|" + path + "|" + type;
    co_return std::nullopt;
  }
  ChatVoice& voice() { return composer->voice(); }
  // Moves the clock in 50 ms steps with a pump after each, so a timer set by a resumed coroutine
  // still fires within the same call. Times are rounded up to a full step: 320 ms takes 7 steps
  // and gives 350 ms.
  void advance(std::chrono::milliseconds by) {
    for (auto t = 0ms; t < by; t += 50ms) {
      clock->advance(50ms);
      pump();
    }
  }
  // A press held for the long press and the recorder's start.
  void hold(int pointer = 0) {
    // Calls the handler directly with a pointer id, which lets tests play several pointers. 250 ms
    // is enough for the long press, which has not fired at 200 ms, as the camera test shows.
    voice()._onActionPointerDown({pointer, origin});
    advance(250ms);
  }
  // Offsets count from the press point, not from the previous move.
  void move(double dx, double dy, int pointer = 0) { voice()._onActionPointerMove({pointer, origin + QPointF(dx, dy)}); }
  void release(int pointer = 0) {
    voice()._onActionPointerUp({pointer, origin});
    pump();
  }
  QString hint() const { return composer->holdHint()->hint().value_or(QString()); }

  const QPointF origin{800, 650};
  bool permission = true;
  bool holdStart = false;
  std::optional<VoiceRecorderError::Kind> startFails;
  std::vector<std::shared_ptr<FakeRecordingSession>> sessions;
  QStringList voiceSends;
  int cameraOpened = 0;
};

TEST_F(ChatVoiceTest, TapsCycleTheModesWithTheirHintsAndTheModeSurvivesARestart) {
  EXPECT_EQ(voice()._actionMode, ComposerActionMode::voice);
  EXPECT_EQ(voice().button()->icon(), kit::Icon::mic);
  // Voice is where the screen starts, so the first tap gives photo. The fourth step repeats the
  // first and shows that the cycle wraps around.
  const std::pair<ComposerActionMode, const char*> steps[] = {
      {ComposerActionMode::photo, "Hold to take a photo. Tap to switch to video."},
      {ComposerActionMode::video, "Hold to record video. Tap to switch to voice."},
      {ComposerActionMode::voice, "Hold to record voice. Tap to switch to photo."},
      {ComposerActionMode::photo, "Hold to take a photo. Tap to switch to video."},
  };
  for (const auto& [mode, text] : steps) {
    QTest::mouseClick(voice().button(), Qt::LeftButton, {}, QPoint(24, 24));
    pump();
    EXPECT_EQ(voice()._actionMode, mode);
    EXPECT_EQ(hint(), text);
  }
  EXPECT_EQ(prefs->getString("composer_action_mode"), "photo");
  advance(3000ms);
  EXPECT_EQ(hint(), "") << "the hint goes after 3 s";

  // The preferences belong to the fixture and outlive the screen, so reopening acts as a restart.
  closeScreen();
  openScreen();
  EXPECT_EQ(voice()._actionMode, ComposerActionMode::photo);
  EXPECT_EQ(voice().button()->icon(), kit::Icon::camera);

  testing_support::runTask(prefs->setString("composer_action_mode", "banana"));
  closeScreen();
  openScreen();
  EXPECT_EQ(voice()._actionMode, ComposerActionMode::voice) << "an unknown stored value gives voice";
}

// What counts is the recorded time, not the length of the press. The first press lasts 250 + 800 =
// 1050 ms and is still too short, because 800 ms were recorded.
TEST_F(ChatVoiceTest, AReleaseBeforeOneSecondOfRecordingSendsNothingAndAtOneSecondSendsTheVoiceFile) {
  f()._replyTo = cached("c1", "m-theirs");
  composer->targetsChanged();
  hold();
  ASSERT_EQ(voice()._voicePhase, VoiceUiPhase::pressing);
  ASSERT_TRUE(voice().strip()->isVisible());
  advance(800ms);
  EXPECT_EQ(voice()._voiceElapsed, 800ms);
  release();
  EXPECT_EQ(hint(), "Hold to record");
  EXPECT_TRUE(sessions.back()->events.contains("cancel")) << "the short recording is deleted";
  // Lets the strip's exit run out: the phase goes back to idle and the strip hides after it, not
  // at the release.
  advance(320ms);
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  EXPECT_FALSE(voice().strip()->isVisible());
  EXPECT_TRUE(voiceSends.isEmpty());

  hold();
  // Exactly one second is long enough, so the limit itself belongs to the sending side.
  advance(1000ms);
  release();
  ASSERT_EQ(voiceSends.size(), 1);
  EXPECT_EQ(voiceSends.first(), "c1|/tmp/voice_1.m4a|audio/mp4");
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  EXPECT_TRUE(f()._replyTo) << "the pending reply stays";
}

TEST_F(ChatVoiceTest, SlidingLeftCancelsOnReleaseOrAtOnceAndSlidingUpLocks) {
  hold();
  advance(1200ms);
  // 150 px to the left arms the cancel but leaves the recording running; the release then carries
  // it out.
  move(-150, 0);
  EXPECT_TRUE(voice()._voiceCancelArmed);
  release();
  advance(320ms);
  EXPECT_TRUE(voiceSends.isEmpty());
  EXPECT_TRUE(sessions.back()->events.contains("cancel"));
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);

  hold();
  advance(1200ms);
  move(-200, 0);
  pump();
  EXPECT_TRUE(sessions.back()->events.contains("cancel")) << "200 px cancels without a release";
  EXPECT_TRUE(voice()._voiceExiting);
  // The recording is already cancelled here, so this release must neither send nor cancel anything
  // again.
  release();
  advance(320ms);
  EXPECT_TRUE(voiceSends.isEmpty());

  hold();
  advance(1200ms);
  // Up by 80 px locks, although the finger also drifted 10 px to the left.
  move(-10, -80);
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::locked);
  release();
  advance(500ms);
  EXPECT_TRUE(voiceSends.isEmpty()) << "a locked recording goes on without the press";
  EXPECT_FALSE(sessions.back()->events.contains("stop"));
  VoiceRecordingStrip* strip = voice().strip();
  // Clicks the strip where it places its send button; with the press gone, this is how the locked
  // recording gets sent.
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->sendButton().center().toPoint());
  pump();
  ASSERT_EQ(voiceSends.size(), 1);
}

TEST_F(ChatVoiceTest, OverARowTallerThanTheStripTheDrawnSendButtonSends) {
  // A draft of four lines makes the row taller than the overlay's 48 px strip.
  composer->view()->input()->setValue(TextEditValue::caretAt(QStringLiteral("one\ntwo\nthree\nfour"), 3));
  pump();
  hold();
  advance(1200ms);
  move(-10, -80);
  release();
  advance(100ms);
  ASSERT_EQ(voice()._voicePhase, VoiceUiPhase::locked);
  VoiceRecordingStrip* strip = voice().strip();
  VoiceRecordingOverlay* overlay = voice().overlay();
  ASSERT_TRUE(overlay && overlay->isVisible());
  // Makes sure the case is real: with equal heights the strip's and the overlay's button positions
  // could not differ.
  ASSERT_GT(strip->height(), int(overlay->stripRect().height()));
  // The button's centre is known in the overlay's coordinates and the click goes to the strip, so
  // the point is taken to the window and from there into the strip.
  const QPoint send = overlay->sendButtonRect().center().toPoint() + overlay->mapTo(strip->window(), QPoint()) -
                      strip->mapTo(strip->window(), QPoint());
  QTest::mouseClick(strip, Qt::LeftButton, {}, send);
  pump();
  EXPECT_EQ(voiceSends.size(), 1);
}

// Progress is the way to the left divided by 140 px. A new value is stored, and the view updated,
// when it differs enough from the stored one; otherwise a slow slide would rebuild on every
// pointer event.
TEST_F(ChatVoiceTest, OnlyAMoveOfMoreThanTheStepRebuilds) {
  hold();
  move(-14, 0);  // progress 0.1
  const int before = voice().updates();
  move(-16, 0);  // 2 px further: 2/140 under the step
  EXPECT_EQ(voice().updates(), before);
  // One pixel past the last move, but 3/140 = 0.021 past the stored 0.1. The comparison uses the
  // stored value, so small moves add up.
  move(-17, 0);  // 3 px past the stored progress: over the step
  EXPECT_EQ(voice().updates(), before + 1);
  move(40, 0);
  EXPECT_EQ(voice()._voiceCancelProgress, 0) << "right of the origin the progress stays 0";
  // 300 px to the left would cancel the recording if pointer 7 were followed.
  voice()._onActionPointerMove({7, origin + QPointF(-300, 0)});
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::pressing) << "another pointer is not followed";
}

TEST_F(ChatVoiceTest, AHoldInPhotoModeOpensTheCameraAndTheReleaseKeepsTheMode) {
  voice()._cycleActionMode();
  ASSERT_EQ(voice()._actionMode, ComposerActionMode::photo);
  voice()._onActionPointerDown({0, origin});
  advance(200ms);
  EXPECT_EQ(cameraOpened, 0);
  // The long press fires between 200 and 250 ms after the press.
  advance(50ms);
  EXPECT_EQ(cameraOpened, 1);
  // A release after a long press is not a tap; otherwise the mode would move on to video.
  release();
  EXPECT_EQ(voice()._actionMode, ComposerActionMode::photo);
}

TEST_F(ChatVoiceTest, PressesDoNothingWhileASendRunsAndTheSheetWaitsForAPressRecording) {
  f()._sending = true;
  hold();
  // The press is refused at the start, so no session is created and the release finds nothing to
  // finish.
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  EXPECT_TRUE(sessions.empty());
  release();
  EXPECT_EQ(voice()._actionMode, ComposerActionMode::voice) << "no tap either";
  f()._sending = false;

  hold();
  ASSERT_TRUE(voice()._voiceSession);
  // The sheet's recording has to see the session of the running press and give way, or two
  // recorders would be open at once.
  testing_support::runTask(voice()._recordVoiceViaSheet());
  EXPECT_EQ(sessions.size(), 1u) << "no second recording";
}

TEST_F(ChatVoiceTest, NoMicrophoneShowsItsSheetAndTheStripGoes) {
  // The hook reads this flag when it is called, so setting it after the screen has opened still
  // works.
  permission = false;
  hold();
  pump();
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.first(), "No microphone access: No microphone access");
}

// A recorder that cannot start: the sheet says so in the user's words; the
// error's text form with the recorder's cause ("no device" here) goes to the log.
QStringList& loggedWarnings() {
  static QStringList lines;
  return lines;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) loggedWarnings() << message;
}

TEST_F(ChatVoiceTest, ARecorderThatCannotStartSaysSoAndLogsTheCause) {
  startFails = VoiceRecorderError::Kind::startFailed;
  loggedWarnings().clear();
  // The handler is in place for the failing press alone and goes back before the expectations, so
  // later messages reach the previous handler again.
  const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
  hold();
  pump();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(loggedWarnings().contains("[ChatDetail] voice recording failed: VoiceRecorderError(startFailed, cause: no device)"))
      << loggedWarnings().join('\n').toStdString();
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.first(), "Failed to send voice message: Failed to send voice message");
}

TEST_F(ChatVoiceTest, AStartThatCompletesAfterTheReleaseIsCancelledAndItsFileDeleted) {
  holdStart = true;
  hold();
  ASSERT_EQ(sessions.size(), 1u);
  release();  // still starting: nothing to cancel yet
  // The cast is valid because holdStart was set before the press, which made the hook build a
  // HeldStartSession.
  auto held = std::static_pointer_cast<HeldStartSession>(sessions.back());
  held->gate->finish();
  advance(400ms);
  // Both events have to appear: the late start really ran and was then undone, not merely skipped.
  EXPECT_TRUE(held->events.contains("start"));
  EXPECT_TRUE(held->events.contains("cancel")) << "the late recording stops and its file goes";
  EXPECT_FALSE(voice()._voiceSession);
  EXPECT_EQ(voice()._voicePhase, VoiceUiPhase::idle);
  EXPECT_FALSE(voice().strip()->isVisible());
}

// Three tear-downs at different moments: while recording, while the recorder is still starting,
// and while the long press is still waiting.
TEST_F(ChatVoiceTest, ATearDownCancelsTheRecordingAndTheLateStartAndTheLongPressTimer) {
  hold();
  ASSERT_TRUE(voice()._voiceSession);
  // Holds the session past closeScreen(), so its events can be read after the composer is gone.
  std::shared_ptr<FakeRecordingSession> running = sessions.back();
  closeScreen();
  EXPECT_TRUE(running->events.contains("cancel"));

  openScreen();
  holdStart = true;
  hold();
  auto held = std::static_pointer_cast<HeldStartSession>(sessions.back());
  voice()._onActionPointerDown({3, origin});  // ignored: a recording press runs
  closeScreen();
  // The start completes with the screen already closed, so the cancel has to come from the waiting
  // code itself and not from the composer's widgets.
  held->gate->finish();
  advance(400ms);
  EXPECT_TRUE(held->events.contains("cancel")) << "a start after the screen went is cancelled";

  openScreen();
  holdStart = false;
  const size_t before = sessions.size();
  // No time passes before the screen closes, so the long-press timer is still pending at the
  // tear-down; the 400 ms afterwards are well past its due time.
  voice()._onActionPointerDown({0, origin});
  closeScreen();
  advance(400ms);
  EXPECT_EQ(sessions.size(), before) << "the long-press timer never fires into a torn-down screen";
}

}  // namespace
}  // namespace app::composer
