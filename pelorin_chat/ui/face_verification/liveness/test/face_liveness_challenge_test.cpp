// The liveness challenge driven by frame scripts on the fake clock, with a
// seeded generator: step lists, the rules of each step, re-centring, the
// final pause, the sudden-move guard, time-outs and the time bar.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <QStringList>
#include <functional>
#include <memory>

#include "config/debug_flags.h"
#include "testing/fake_clock.h"
#include "ui/face_verification/liveness/face_liveness_challenge.h"
#include "ui/face_verification/liveness/test/liveness_frames.h"

namespace {

using namespace app;
using namespace liveness_test;
using namespace std::chrono_literals;
using Event = LivenessUpdateEvent;
using Steps = std::vector<LivenessStep>;

int countType(const Steps& steps, LivenessStepType type) {
  return int(std::count_if(steps.begin(), steps.end(), [type](const LivenessStep& s) { return s.type == type; }));
}

class ChallengeTest : public ::testing::Test {
 protected:
  // Builds a new challenge on the fixture's clock and generator. Its two outputs are collected in
  // separate lists, so the tests can check the console lines and the log lines on their own.
  void make(bool useFinalBlink = false) {
    challenge = std::make_unique<FaceLivenessChallenge>(
        clock, useFinalBlink, &random,
        LivenessOutputs{[this](const QString& line) { console << line; },
                        [this](const QString& line) { log << line; }});
  }

  void startDiagnostic(QSet<QString> steps, int repeats = 1) {
    // An existing challenge is used again, so a test can start several runs on one object; only
    // the first call creates it.
    if (!challenge) make();
    LivenessStartOptions options;
    options.diagnostic = true;
    options.diagnosticSteps = std::move(steps);
    options.repeats = repeats;
    challenge->start(options);
  }

  // Starts challenges with seeds 1, 2, … until the step list matches.
  void startMatching(const std::function<bool(const Steps&)>& wanted, bool useFinalBlink = false,
                     bool shortChallenge = false) {
    // Made once before the search; each further seed only restarts the same challenge. It reads
    // the generator through the pointer given here, so seeding the fixture's generator fixes the
    // next step list.
    make(useFinalBlink);
    for (quint32 seed = 1; seed < 1000; ++seed) {
      random.seed(seed);
      LivenessStartOptions options;
      options.shortChallenge = shortChallenge;
      challenge->start(options);
      if (wanted(challenge->steps())) return;
    }
    FAIL() << "no seed gives the wanted steps";
  }

  // The clock moves before the frame is handed over, so the duration is the gap since the previous
  // frame. at(149ms) followed by at(1ms) therefore tests both sides of a 150 ms limit.
  Event at(std::chrono::milliseconds after, const LivenessFrame& frame) {
    clock.advance(after);
    return challenge->update(frame);
  }

  // Plays the current step through to its completion (turns start from the
  // centre, hold the target, and come back unless last); gives the last event.
  Event completeCurrentStep() {
    // Copied, because the updates below can move the challenge on to another step.
    const LivenessStep step = *challenge->currentStep();
    switch (step.type) {
      case LivenessStepType::turn: {
        at(33ms, faceAt(0, 0));
        const FaceAngles target = turnAngles(step.direction);
        at(33ms, faceAt(target.yaw, target.pitch));
        // The frame before starts the hold and this one, 150 ms later, fulfils it. A turn that is
        // not the last step then answers none and waits for the centre, which the next line
        // supplies.
        Event event = at(150ms, faceAt(target.yaw, target.pitch));
        if (event == Event::none && challenge->turnReturnPending()) event = at(33ms, faceAt(0, 0));
        return event;
      }
      case LivenessStepType::handGesture:
        at(33ms, handFrame(step.gesture));
        // 500 ms is the shortest hold that counts for a gesture.
        return at(500ms, handFrame(step.gesture));
      case LivenessStepType::smile:
        // The neutral mouth has to be seen first; a smile from the first frame on would not count.
        at(33ms, withSmile(faceAt(0, 0), 0.1));
        return at(33ms, withSmile(faceAt(0, 0), 0.9));
      case LivenessStepType::blink:
        // Two open frames, two closed ones and one open one; the final frame below is the second
        // open one and closes the cycle.
        for (double p : {0.9, 0.9, 0.3, 0.3, 0.9}) at(33ms, withEyes(faceAt(0, 0), p, p));
        return at(33ms, withEyes(faceAt(0, 0), 0.9, 0.9));
    }
    return Event::none;
  }

  // Ends re-centring with a centred face 900 ms after the step ended; a
  // neutral mouth and no hand, so the frame does nothing more in the next step.
  Event recentre() {
    // A hand still in view would hold re-centring before a gesture step, so a frame without one
    // comes first. It takes no time, so the 900 ms are counted from the end of the step.
    at(0ms, handFrame(std::nullopt, false));
    return at(900ms, withSmile(faceAt(0, 0), 0.5));
  }

  void completeStepsUntilFinalPause() {
    // The last step leads to the final pause and not to re-centring, so recentre() is called only
    // between steps. The active check ends the loop if the challenge fails.
    while (!challenge->inFinalPause && challenge->active) {
      ASSERT_EQ(completeCurrentStep(), Event::stepCompleted);
      if (challenge->recentering) recentre();
    }
  }

  // 20 degrees lies beyond the centre zone, which ends at 14, and below the 31-degree jump that
  // the guard rejects, so a turn can be made in a single frame. North is negative pitch. Diagonals
  // are not used as targets and give the centre.
  static FaceAngles turnAngles(FaceDirection direction) {
    switch (direction) {
      case FaceDirection::n: return {0, -20, 0};
      case FaceDirection::e: return {20, 0, 0};
      case FaceDirection::s: return {0, 20, 0};
      case FaceDirection::w: return {-20, 0, 0};
      default: return {0, 0, 0};
    }
  }

  // Members are destroyed in reverse order, so the clock, the generator and the two lists outlive
  // the challenge that was given access to them.
  testing_support::FakeClock clock;
  QRandomGenerator random{1};
  QStringList console;
  QStringList log;
  std::unique_ptr<FaceLivenessChallenge> challenge;
};

TEST_F(ChallengeTest, FullChallengesHaveOneTurnAndOneGestureShortOnesTwoSteps) {
  make();
  QSet<int> fullSizes;
  QSet<LivenessStepType> shortSeconds;
  // The same seeds are used on every run, so a failure can be repeated; the seed is printed by the
  // size check.
  for (quint32 seed = 1; seed <= 200; ++seed) {
    random.seed(seed);
    challenge->start({});
    const Steps& full = challenge->steps();
    ASSERT_TRUE(full.size() == 2 || full.size() == 3) << seed;
    EXPECT_EQ(countType(full, LivenessStepType::turn), 1);
    EXPECT_EQ(countType(full, LivenessStepType::handGesture), 1);
    // A full list is one turn, one gesture and at most one smile, so whatever exceeds two steps
    // must be the smile.
    EXPECT_EQ(countType(full, LivenessStepType::smile), int(full.size()) - 2);
    fullSizes << int(full.size());

    LivenessStartOptions shortOne;
    shortOne.shortChallenge = true;
    challenge->start(shortOne);
    const Steps& two = challenge->steps();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(countType(two, LivenessStepType::turn), 1);
    EXPECT_EQ(countType(two, LivenessStepType::smile) + countType(two, LivenessStepType::handGesture), 1);
    for (const LivenessStep& step : two)
      if (step.type != LivenessStepType::turn) shortSeconds << step.type;
  }
  // Each single list would pass with a generator stuck on one choice. The collected sets show that
  // both lengths and both kinds of second step do occur.
  EXPECT_EQ(fullSizes, (QSet<int>{2, 3}));
  EXPECT_EQ(shortSeconds, (QSet<LivenessStepType>{LivenessStepType::smile, LivenessStepType::handGesture}));
  // The last start was a short one, where the turn may stand first or second in the printed list.
  EXPECT_TRUE(console.last().startsWith(QStringLiteral("[FaceLiveness] start: turn(")) ||
              console.last().contains(QStringLiteral(", turn(")));
  EXPECT_TRUE(console.last().endsWith(QStringLiteral(" earBaseline=null")));
}

// A QSet has no order of its own, so the steps must follow the fixed pool. Repeats apply only when
// exactly one step is chosen: fist with 3 repeats gives three steps, while smile and blink with 3
// repeats give two. A missing or empty set, or one with only unknown names, gives the whole pool.
TEST_F(ChallengeTest, DiagnosticSetsChooseFromThePoolInPoolOrder) {
  struct Row {
    std::optional<QSet<QString>> set;
    int repeats;
    QStringList steps;
    int diagnosticRepeats;
  };
  const QStringList pool{"blink",   "hand(openPalm)", "hand(victory)", "hand(fist)", "turn(n)",
                         "turn(e)", "turn(s)",        "turn(w)",       "smile"};
  const std::vector<Row> rows{
      {QSet<QString>{"hand(fist)"}, 3, {"hand(fist)", "hand(fist)", "hand(fist)"}, 3},
      {QSet<QString>{"smile", "blink"}, 3, {"blink", "smile"}, 1},
      {QSet<QString>{"hand(fist)"}, 1, {"hand(fist)"}, 1},
      {QSet<QString>{"wave", "turn(up)"}, 3, pool, 1},
      {QSet<QString>{}, 3, pool, 1},
      {std::nullopt, 3, pool, 1},
  };
  make();
  for (const Row& row : rows) {
    LivenessStartOptions options;
    options.diagnostic = true;
    options.diagnosticSteps = row.set;
    options.repeats = row.repeats;
    challenge->start(options);
    QStringList texts;
    for (const LivenessStep& step : challenge->steps()) texts << step.text();
    EXPECT_EQ(texts, row.steps);
    // The count actually used is compared too: it falls back to 1 when the requested repeats do
    // not apply.
    EXPECT_EQ(challenge->diagnosticRepeats, row.diagnosticRepeats);
  }
}

TEST_F(ChallengeTest, StartOptionsReadTheTestersDiagnosticSwitches) {
  DebugFlags::livenessDiagnostic.set(true);
  DebugFlags::livenessDiagnosticSteps.set(QSet<QString>{"hand(fist)"});
  DebugFlags::livenessDiagnosticRepeats.set(4);
  const LivenessStartOptions options = LivenessStartOptions::fromDebugFlags();
  // The flags are reset before the start, which shows that the options hold their own copy; it
  // also keeps the switches from leaking into later tests.
  DebugFlags::resetForTests();
  make();
  challenge->start(options);
  EXPECT_EQ(challenge->steps().size(), 4u);
  EXPECT_EQ(challenge->diagnosticRepeats, 4);
}

TEST_F(ChallengeTest, TurnCountsOnlyAfterTheCentreAndAHoldOf150Ms) {
  // Turn north comes before turn east in the pool, so north is the first target. A second step is
  // needed, because a last step would not enter re-centring.
  startDiagnostic({"turn(n)", "turn(e)"});
  // North-east frames before any centre frame do not count, however long.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(at(100ms, faceAt(15, -15)), Event::none);
  // After 1000 ms turned away the target is still shown, so the hold has not begun.
  EXPECT_EQ(challenge->targetDirection(), FaceDirection::n);
  EXPECT_EQ(at(33ms, faceAt(0, 0)), Event::none);
  // The hold begins with this frame. (15, -15) is north-east, and the neighbouring diagonals count
  // for north as well.
  EXPECT_EQ(at(33ms, faceAt(15, -15)), Event::none);
  EXPECT_EQ(at(100ms, faceAt(15, -15)), Event::none);
  // A frame outside n's sectors resets the hold.
  EXPECT_EQ(at(20ms, faceAt(20, 0)), Event::none);
  EXPECT_EQ(at(20ms, faceAt(15, -15)), Event::none);
  // North-west continues the hold begun north-east 149 ms earlier. Had the frame at (20, 0) not
  // reset it, the hold would now be 289 ms and the target would already be reached.
  EXPECT_EQ(at(149ms, faceAt(-15, -15)), Event::none);
  EXPECT_FALSE(challenge->turnReturnPending());
  EXPECT_EQ(at(1ms, faceAt(0, -20)), Event::none);
  EXPECT_TRUE(challenge->turnReturnPending());
  // Once the target is reached there is no direction left to show; the user only has to come back.
  EXPECT_EQ(challenge->targetDirection(), std::nullopt);
  EXPECT_EQ(console.last(),
            QStringLiteral("[FaceLiveness] turn(FaceDirection.n): target reached, waiting for return to center"));
  // Back to the centre: magnitude at most 10.
  EXPECT_EQ(at(33ms, faceAt(8, -7)), Event::none);
  // The magnitude is exactly 10 here, against about 10.6 for (8, -7). The return is stricter than
  // the centre zone of the direction sectors, which reaches almost to 14.
  EXPECT_EQ(at(33ms, faceAt(6, -8)), Event::stepCompleted);
  EXPECT_TRUE(challenge->recentering);
  EXPECT_EQ(challenge->stepStats().back().step, LivenessStep::turn(FaceDirection::n));
}

// The last hold starts at 520 ms (300 + 10 + 200 + 10), so it is fulfilled at 1020 ms, the time in
// the printed line. The interrupted holds before it add nothing.
TEST_F(ChallengeTest, GestureHeld499MsDoesNotCompleteAndAt500MsDoes) {
  startDiagnostic({"hand(fist)"});
  EXPECT_EQ(at(0ms, handFrame(HandGesture::fist)), Event::none);
  EXPECT_EQ(at(300ms, handFrame(HandGesture::victory)), Event::none);  // resets the hold
  EXPECT_EQ(at(10ms, handFrame(HandGesture::fist)), Event::none);
  EXPECT_EQ(at(200ms, handFrame(std::nullopt)), Event::none);  // so does no gesture
  EXPECT_EQ(at(10ms, handFrame(HandGesture::fist)), Event::none);
  EXPECT_EQ(at(499ms, handFrame(HandGesture::fist)), Event::none);
  // In diagnostics the last step completes the challenge directly, without a final pause.
  EXPECT_EQ(at(1ms, handFrame(HandGesture::fist)), Event::completed);
  EXPECT_TRUE(challenge->done);
  EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] step done: hand(fist) (1020 ms)"));
  EXPECT_EQ(log, QStringList{QStringLiteral("-------- step 1/1: hand(fist) --------")});
}

TEST_F(ChallengeTest, TurnAsTheLastStepGoesStraightToTheFinalPause) {
  startMatching([](const Steps& steps) { return steps.back().type == LivenessStepType::turn; });
  // The steps before the turn differ with the seed, so they are played by kind until the turn is
  // reached.
  while (challenge->currentStep()->type != LivenessStepType::turn) {
    ASSERT_EQ(completeCurrentStep(), Event::stepCompleted);
    recentre();
  }
  const FaceAngles target = turnAngles(challenge->currentStep()->direction);
  at(33ms, faceAt(0, 0));
  at(33ms, faceAt(target.yaw, target.pitch));
  // A middle turn would answer none here and wait for the centre. As the last step it completes at
  // the end of the hold, since the final pause asks for a centred face anyway.
  EXPECT_EQ(at(150ms, faceAt(target.yaw, target.pitch)), Event::stepCompleted);
  EXPECT_TRUE(challenge->inFinalPause);
  EXPECT_FALSE(challenge->turnReturnPending());
  EXPECT_TRUE(log.last().startsWith(QStringLiteral("final-pause: start (afterStep=turn(")));
  // The mouth condition follows only a smile, and the blink gate is off because the challenge was
  // made without it.
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(", neutralMouth=false, blinkGate=false)")));
}

// The guard looks at the angle change and at the time between two frames. The same 31-degree jump
// is played in every row, so only the gap, the mode or the recent hand step decides.
TEST_F(ChallengeTest, SuddenMoveGuard) {
  struct Row {
    const char* name;
    bool diagnostic;
    bool afterHandStep;
    std::chrono::milliseconds gap;
    Event expected;
  };
  const std::vector<Row> rows{
      {"31 degrees within 200 ms", false, false, 200ms, Event::failedSuddenMove},
      {"the same jump 260 ms apart", false, false, 260ms, Event::none},
      {"within 2 s after a hand step", false, true, 200ms, Event::none},
      {"in diagnostics", true, false, 200ms, Event::none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    console.clear();
    if (row.diagnostic) {
      startDiagnostic({"smile"});
    } else if (row.afterHandStep) {
      startMatching([](const Steps& s) { return s[0].type == LivenessStepType::handGesture; });
      ASSERT_EQ(completeCurrentStep(), Event::stepCompleted);
      // Re-centring uses 900 ms; the two frames below bring the jump to 1133 ms after the hand
      // step, still within the 2000 ms.
      recentre();  // 900 ms into the 2000 ms cool-down
      EXPECT_TRUE(challenge->faceWatchdogsPaused());
    } else {
      // With a smile as the first step and the mouth at 0.5, neither frame can advance the step,
      // so any event comes from the guard.
      startMatching([](const Steps& s) { return s[0].type == LivenessStepType::smile; });
    }
    EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.5)), Event::none);
    EXPECT_EQ(at(row.gap, withSmile(faceAt(31, 0), 0.5)), row.expected);
    // A jump that is let through must not be counted either.
    EXPECT_EQ(challenge->teleportCount, row.expected == Event::failedSuddenMove ? 1 : 0);
  }
  // The failure's line, and a failed challenge answers nothing more.
  startMatching([](const Steps& s) { return s[0].type == LivenessStepType::turn; });
  at(33ms, faceAt(0, 0));
  // Pitch alone exceeds the limit, so each axis is able to trigger the guard. The line prints the
  // size of the change without its sign, rounded from 32.26 to 32.3.
  EXPECT_EQ(at(100ms, faceAt(-2, -32.26)), Event::failedSuddenMove);
  EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] teleport #1 (dYaw=2.0 dPitch=32.3) → fail"));
  EXPECT_FALSE(challenge->active);
  EXPECT_EQ(at(33ms, faceAt(0, 0)), Event::none);
}

TEST_F(ChallengeTest, PastThirtySecondsAnyFrameOutsideRecentringFails) {
  for (const bool handKind : {false, true}) {
    SCOPED_TRACE(handKind ? "hand frame" : "face frame");
    startMatching([](const Steps& s) { return s.size() == 3; });
    // The fake clock counts microseconds; the division gives milliseconds, the unit of the limits.
    const qint64 started = clock.nowMicros() / 1000;
    ASSERT_EQ(completeCurrentStep(), Event::stepCompleted);
    // Re-centring has no time limit: the face stays turned away until 29,990 ms.
    while (clock.nowMicros() / 1000 - started < 29'900) EXPECT_EQ(at(100ms, faceAt(20, 0)), Event::none);
    // The loop leaves at different times depending on the first step. A hand step ends at 533 ms,
    // so the loop leaves at 29,933 ms and 57 ms are added here.
    clock.advance(std::chrono::milliseconds(29'990 - (clock.nowMicros() / 1000 - started)));
    // This centred frame ends re-centring and starts the second step at 29,990 ms. The half-smile
    // keeps it from fulfilling anything in that step.
    EXPECT_EQ(challenge->update(withSmile(faceAt(0, 0), 0.5)), Event::none);
    EXPECT_FALSE(challenge->recentering);
    EXPECT_EQ(at(10ms, faceAt(1, 0)), Event::none);  // 30,000 ms: not yet
    // The total limit has to apply to hand frames and face frames alike, so both kinds are tried
    // as the last frame.
    const LivenessFrame last = handKind ? handFrame(std::nullopt) : faceAt(1, 0);
    // At 30,001 ms the second step is only 11 ms old, so the step limit cannot be the cause; the
    // printed numbers show both times.
    EXPECT_EQ(at(1ms, last), Event::failedTimeout);
    EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] timeout: step=%1 stepElapsed=11 totalElapsed=30001")
                                  .arg(challenge->steps()[1].text()));
  }
}

TEST_F(ChallengeTest, StepTimeOutsFailOutsideDiagnostics) {
  startMatching([](const Steps& s) { return s[0].type == LivenessStepType::handGesture; });
  // Exactly 8000 ms is still allowed for a gesture step; the next millisecond fails.
  EXPECT_EQ(at(8000ms, handFrame(std::nullopt)), Event::none);
  EXPECT_EQ(at(1ms, handFrame(std::nullopt)), Event::failedTimeout);
  EXPECT_TRUE(console.last().startsWith(QStringLiteral("[FaceLiveness] timeout: step=hand(")));
}

TEST_F(ChallengeTest, DiagnosticTimeOutSkipsTheStepAndCompletesAfterTheLast) {
  startDiagnostic({"blink", "smile"});
  // Turned away, so the blink rule writes no lines.
  EXPECT_EQ(at(6000ms, faceAt(25, 0)), Event::none);
  // The blink limit here is 6000 ms. Outside diagnostics this would fail the challenge; here the
  // step is recorded as not passed and the next one follows.
  EXPECT_EQ(at(1ms, faceAt(25, 0)), Event::stepSkipped);
  ASSERT_EQ(challenge->stepStats().size(), 1u);
  EXPECT_EQ(challenge->stepStats()[0].step, LivenessStep::blink());
  EXPECT_EQ(challenge->stepStats()[0].elapsedMs, 6001);
  EXPECT_FALSE(challenge->stepStats()[0].passed);
  EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] diagnostic: step=blink TIMEOUT → skip"));
  EXPECT_TRUE(challenge->recentering);
  // No step is running during re-centring, so there is no time to show.
  EXPECT_EQ(challenge->stepTimeLeftFraction(), std::nullopt);
  recentre();
  EXPECT_EQ(at(6000ms, withSmile(faceAt(0, 0), 0.5)), Event::none);
  // The second step gets its own 6000 ms, counted from the end of re-centring. Skipping the last
  // step still ends the run as completed.
  EXPECT_EQ(at(1ms, withSmile(faceAt(0, 0), 0.5)), Event::completed);
  EXPECT_TRUE(challenge->done);
  EXPECT_FALSE(challenge->active);
  EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] diagnostic: all steps done (last skipped)"));
  EXPECT_EQ(log, (QStringList{"-------- step 1/2: blink --------", "-------- step 2/2: smile --------"}));
}

TEST_F(ChallengeTest, BlinkByEyeProbabilities) {
  struct Row {
    const char* name;
    bool primedMedian;  // ten frames at 0.9 first, turned away so they do not count
    std::vector<double> probabilities;
    int completesOnFrame;  // 0: never
  };
  // With probabilities, a state counts after two consecutive frames. Open, open, closed, closed,
  // open, open completes on frame 6, while alternating single frames never do. In the last row
  // 0.65 is neither open nor closed, so it does not break the open run and the blink completes on
  // frame 7.
  const std::vector<Row> rows{
      {"two frames each, median 0.9", true, {0.9, 0.9, 0.3, 0.3, 0.9, 0.9}, 6},
      {"single frames", true, {0.9, 0.3, 0.9, 0.3, 0.9, 0.3, 0.9}, 0},
      {"two frames each, no median yet", false, {0.9, 0.9, 0.3, 0.3, 0.9, 0.9}, 6},
      {"0.5 is closed against a median of 0.9 only", true, {0.9, 0.9, 0.5, 0.5, 0.9, 0.9}, 0},
      {"undecided frames keep the counts", false, {0.9, 0.65, 0.9, 0.3, 0.3, 0.9, 0.9}, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startDiagnostic({"blink"});
    if (row.primedMedian) {
      // Ten samples are the least that give a median. Turned away by 25 degrees, they fill the
      // window but leave the blink cycle untouched.
      for (int i = 0; i < 10; ++i) EXPECT_EQ(at(33ms, withEyes(faceAt(25, 0), 0.9, 0.9)), Event::none);
    }
    int completedOn = 0;
    for (size_t i = 0; i < row.probabilities.size(); ++i) {
      const double p = row.probabilities[i];
      // Frames are counted from 1, so 0 is free to mean that the blink never completed.
      if (at(33ms, withEyes(faceAt(0, 0), p, p)) == Event::completed) completedOn = int(i) + 1;
    }
    EXPECT_EQ(completedOn, row.completesOnFrame);
  }
  startDiagnostic({"blink"});
  for (int i = 0; i < 10; ++i) at(33ms, withEyes(faceAt(25, 0), 0.9, 0.9));
  // Each eye has its own cycle. The right eye is open for two frames and so has been seen open;
  // the left is open for one and closed for one, so neither state counts yet. Single low samples
  // do not move either median from 0.9.
  at(33ms, withEyes(faceAt(0, 0), 0.9, 0.88));
  at(33ms, withEyes(faceAt(0, 0), 0.3, 0.9));
  EXPECT_EQ(log.last(),
            QStringLiteral("blink(probs) L=0.30 R=0.90 baseL=0.90 baseR=0.90 cycleL=false/false cycleR=true/false"));
}

TEST_F(ChallengeTest, BlinkByContoursAgainstTheBaseline) {
  make();
  LivenessStartOptions options;
  options.diagnostic = true;
  options.diagnosticSteps = QSet<QString>{"blink"};
  // The thresholds follow from this baseline: open from 0.8 times (0.24) and closed up to 0.72
  // times (0.216).
  options.earBaseline = 0.3;
  challenge->start(options);
  EXPECT_EQ(console.last(), QStringLiteral("[FaceLiveness] start: blink earBaseline=0.300"));
  const FaceContourData open = contoursWith(0.3);
  const FaceContourData half = contoursWith(0.23);
  const FaceContourData closed = contoursWith(0.2);
  // The frame holds only a pointer to its contours, so the contour objects are named locals that
  // outlive each update.
  LivenessFrame frame = faceAt(0, 0);
  frame.contours = &open;
  EXPECT_EQ(at(33ms, frame), Event::none);
  EXPECT_EQ(log.last(), QStringLiteral("blink(macOS) ear=0.3000 baseline=0.3000 openThr=0.2400 closedThr=0.2160 "
                                       "samples=0 seenOpen=true seenClosed=false"));
  frame.contours = &half;  // between the thresholds
  EXPECT_EQ(at(33ms, frame), Event::none);
  frame.contours = &closed;
  EXPECT_EQ(at(33ms, frame), Event::none);
  frame.contours = &open;
  // One frame of each state is enough on this path, unlike the two needed with probabilities. The
  // half-open frame in between neither counts nor resets the cycle.
  EXPECT_EQ(at(33ms, frame), Event::completed);
  // Without a baseline the state stays undecided.
  startDiagnostic({"blink"});
  // The new start carries no baseline, and the line below shows null, so the 0.3 of the previous
  // run is not kept.
  frame.contours = nullptr;
  at(33ms, frame);
  EXPECT_EQ(log.last(), QStringLiteral("blink(macOS) ear=null baseline=null openThr=n/a closedThr=n/a "
                                       "samples=0 seenOpen=false seenClosed=false"));
}

TEST_F(ChallengeTest, SmileNeedsANeutralFrameFirst) {
  startDiagnostic({"smile"});
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.9)), Event::none);
  // However clear the smile, it does not count while no neutral frame has come before it.
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.95)), Event::none);
  EXPECT_EQ(at(33ms, withSmile(faceAt(25, 0), 0.1)), Event::none);  // beyond 18°: does not count
  // Still nothing: the neutral mouth above was seen at 25 degrees and was therefore ignored.
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.9)), Event::none);
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.3)), Event::none);
  // 0.5 is neither neutral nor a smile, and it leaves the neutral frame at 0.3 in force, so the
  // next smile completes the step.
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.5)), Event::none);
  EXPECT_EQ(at(33ms, withSmile(faceAt(0, 0), 0.8)), Event::completed);
  EXPECT_EQ(log.size(), 1);  // the step marker only: probabilities write no smile line
}

TEST_F(ChallengeTest, SmileByMouthRatioAgainstTheBaseline) {
  make();
  LivenessStartOptions options;
  options.diagnostic = true;
  options.diagnosticSteps = QSet<QString>{"smile"};
  // The mouth counts as wide from 1.08 times this value (0.54) and as neutral up to 1.03 times
  // (0.515).
  options.mouthBaseline = 0.5;
  challenge->start(options);
  const FaceContourData wide = contoursWith(0.3, 0.55);
  const FaceContourData neutral = contoursWith(0.3, 0.51);
  LivenessFrame frame = faceAt(0, 0);
  frame.contours = &wide;
  EXPECT_EQ(at(33ms, frame), Event::none);
  EXPECT_EQ(log.last(), QStringLiteral("smile(macOS) ratio=0.5500 baseline=0.5000 widenThr=0.5400 neutralThr=0.5150 "
                                       "samples=0 seenNeutral=false lipPts=3 ovalPts=4"));
  const FaceContourData between = contoursWith(0.3, 0.52);  // neither: above 1.03, below 1.08 times
  frame.contours = &between;
  EXPECT_EQ(at(33ms, frame), Event::none);
  frame.contours = &wide;
  // Refused again, which shows that the 0.52 frame before it was not taken as neutral.
  EXPECT_EQ(at(33ms, frame), Event::none);
  frame.contours = &neutral;
  EXPECT_EQ(at(33ms, frame), Event::none);
  frame.contours = &wide;
  EXPECT_EQ(at(33ms, frame), Event::completed);
}

TEST_F(ChallengeTest, FinalPauseSettlesAndEndsAbout1300MsAfterCentring) {
  // A smile as the last step would add the wait for a neutral mouth and change the timing measured
  // here.
  startMatching([](const Steps& s) { return s.back().type != LivenessStepType::smile; });
  completeStepsUntilFinalPause();
  ASSERT_TRUE(challenge->inFinalPause);
  EXPECT_FALSE(challenge->finalPauseNeedsNeutralMouth());
  EXPECT_EQ(at(100ms, faceAt(12, 0)), Event::none);  // not centred
  LivenessFrame hidden = faceAt(3, 4);
  // The angles are centred (magnitude 5), so only the unclean face keeps the hold from starting.
  hidden.faceClean = false;
  EXPECT_EQ(at(100ms, hidden), Event::none);
  int frames = 0;
  Event event = Event::none;
  // The limit of 80 frames ends the loop with a failed check instead of running for ever if the
  // pause does not finish.
  while (event == Event::none && frames < 80) {
    event = at(50ms, faceAt(3, 4));
    ++frames;
    // The hold settles the pause once it has lasted more than 399 ms.
    EXPECT_EQ(challenge->finalPauseSettled, (frames - 1) * 50 >= 400) << frames;
  }
  EXPECT_EQ(event, Event::completed);
  // The first centred frame starts the hold; 1300 ms later the pause is done.
  EXPECT_EQ((frames - 1) * 50, 1300);
  // The two rejected frames take 200 ms, the first accepted one comes 50 ms later and the hold
  // lasts 1300 ms: 1550 ms in all.
  EXPECT_EQ(challenge->finalPauseDurationMs, 1550);
  EXPECT_TRUE(challenge->done);
  EXPECT_EQ(log.last(), QStringLiteral("final-pause: завершена за 1550 мс — снимок"));
  EXPECT_EQ(at(100ms, faceAt(3, 4)), Event::none);
}

TEST_F(ChallengeTest, FinalPauseAfterASmileWaitsForANeutralMouth) {
  startMatching([](const Steps& s) { return s.back().type == LivenessStepType::smile; });
  completeStepsUntilFinalPause();
  ASSERT_TRUE(challenge->inFinalPause);
  EXPECT_TRUE(log.last().endsWith(QStringLiteral("afterStep=smile, neutralMouth=true, blinkGate=false)")));
  EXPECT_TRUE(challenge->finalPauseNeedsNeutralMouth());
  // Twenty frames last 2000 ms, longer than the whole pause would need, so only the mouth can be
  // holding it up. 0.5 is not enough: the mouth must be neutral, not merely less of a smile.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(at(100ms, withSmile(faceAt(3, 4), i % 2 ? 0.9 : 0.5)), Event::none);
    EXPECT_FALSE(challenge->finalPauseSettled);
  }
  EXPECT_EQ(at(100ms, withSmile(faceAt(3, 4), 0.2)), Event::none);
  EXPECT_EQ(log.last(), QStringLiteral("final-pause: рот вернулся к нейтральному"));
  EXPECT_FALSE(challenge->finalPauseNeedsNeutralMouth());
  // The hold is counted from the neutral frame: 400 ms settles it, and 900 ms more make the 1300
  // ms. A neutral mouth is needed only once, so smiling again does not stop the pause.
  EXPECT_EQ(at(400ms, withSmile(faceAt(3, 4), 0.9)), Event::none);
  EXPECT_TRUE(challenge->finalPauseSettled);
  EXPECT_EQ(at(900ms, withSmile(faceAt(3, 4), 0.9)), Event::completed);
}

TEST_F(ChallengeTest, FinalPauseWithTheBlinkGateWaitsForABlink) {
  startMatching([](const Steps& s) { return s.back().type != LivenessStepType::smile; }, true);
  completeStepsUntilFinalPause();
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(", blinkGate=true)")));
  at(100ms, withEyes(faceAt(3, 4), 0.9, 0.9));
  // 401 ms after the first centred frame the pause is settled, but the blink is not asked for
  // until the full time has passed.
  at(401ms, withEyes(faceAt(3, 4), 0.9, 0.9));
  ASSERT_TRUE(challenge->finalPauseSettled);
  EXPECT_FALSE(challenge->finalBlinkPending());
  // 1301 ms would end the pause without the gate; with it the challenge goes on waiting and
  // reports the blink as pending.
  EXPECT_EQ(at(900ms, withEyes(faceAt(3, 4), 0.9, 0.9)), Event::none);
  EXPECT_TRUE(challenge->finalBlinkPending());
  Event event = Event::none;
  // Only the last event is kept, and a completed challenge answers none. The blink must therefore
  // complete exactly on the second reopened frame, neither earlier nor later.
  for (double p : {0.9, 0.3, 0.3, 0.9, 0.9}) event = at(33ms, withEyes(faceAt(3, 4), p, p));
  EXPECT_EQ(event, Event::completed);
  EXPECT_TRUE(log.contains(QStringLiteral("final-pause blink-gate: моргание засчитано")));
}

TEST_F(ChallengeTest, TimeBarIsTheSmallerOfStepAndChallengeTimeLeft) {
  struct Row {
    std::chrono::milliseconds stepBegins;
    double fraction;
  };
  // Both rows look 3000 ms into a turn step of 6000 ms, so its own share is 0.5. Begun at 3000 ms,
  // the challenge has 24 of 30 seconds left (0.8) and the step decides. Begun at 15,000 ms, it has
  // 12 left (0.4) and the challenge decides.
  for (const Row& row : {Row{3000ms, 0.5}, Row{15000ms, 0.4}}) {
    startMatching([](const Steps& s) { return s[0].type == LivenessStepType::handGesture && s[1].type == LivenessStepType::turn; });
    EXPECT_EQ(challenge->stepTimeLeftFraction(), 1.0);
    const qint64 started = clock.nowMicros() / 1000;
    ASSERT_EQ(completeCurrentStep(), Event::stepCompleted);
    EXPECT_EQ(challenge->stepTimeLeftFraction(), std::nullopt);  // re-centring
    clock.advance(std::chrono::milliseconds(row.stepBegins.count() - (clock.nowMicros() / 1000 - started)));
    // The next step is a turn, so the hand seen last does not hold re-centring and one centred
    // frame ends it.
    ASSERT_EQ(challenge->update(faceAt(0, 0)), Event::none);
    ASSERT_FALSE(challenge->recentering);
    clock.advance(3000ms);
    EXPECT_DOUBLE_EQ(*challenge->stepTimeLeftFraction(), row.fraction);
  }
  challenge->reset();
  // After a reset no step is running, so no bar is shown.
  EXPECT_EQ(challenge->stepTimeLeftFraction(), std::nullopt);
}

TEST_F(ChallengeTest, RecentringWaitsForTheHandToLeaveAndACentredFace) {
  startDiagnostic({"hand(fist)", "hand(victory)"});
  ASSERT_EQ(challenge->steps()[0], LivenessStep::hand(HandGesture::victory));  // pool order
  at(0ms, handFrame(HandGesture::victory));
  // The first frame takes no time and starts the hold, so the step ends exactly at 500 ms and the
  // next times are counted from there.
  ASSERT_EQ(at(500ms, handFrame(HandGesture::victory)), Event::stepCompleted);
  EXPECT_TRUE(challenge->recenterAfterHand);
  // A centred face ends re-centring only 900 ms after the step ended.
  at(10ms, handFrame(std::nullopt, false));
  // 10 + 879 ms make 889 ms, just short of the 900 ms.
  EXPECT_EQ(at(879ms, faceAt(0, 0)), Event::none);
  EXPECT_TRUE(challenge->recentering);
  // The next step is a gesture: a hand in the frame holds re-centring.
  at(10ms, handFrame(std::nullopt, true));
  // 1899 ms have passed and the face is centred, so only the hand still in view can be the reason
  // for waiting.
  EXPECT_EQ(at(1000ms, faceAt(0, 0)), Event::none);
  EXPECT_TRUE(challenge->recentering);
  at(10ms, handFrame(std::nullopt, false));
  EXPECT_EQ(at(10ms, faceAt(12, 0)), Event::none);  // not centred
  EXPECT_TRUE(challenge->recentering);
  // All three conditions hold now: enough time, no hand and a centred face.
  EXPECT_EQ(at(10ms, faceAt(3, 0)), Event::none);
  EXPECT_FALSE(challenge->recentering);
  EXPECT_FALSE(challenge->recenterAfterHand);
  // The step clock started when re-centring ended.
  EXPECT_EQ(at(8000ms, handFrame(std::nullopt)), Event::none);
  // The 8000 ms of the second gesture start with the end of re-centring; the time spent waiting
  // for the hand is not charged to it.
  EXPECT_EQ(at(1ms, handFrame(std::nullopt)), Event::completed);  // skipped, last
}

TEST_F(ChallengeTest, RatiosFromContours) {
  const FaceContourData contours = contoursWith(0.3, 0.6);
  EXPECT_NEAR(*FaceLivenessChallenge::earFromContours(contours), 0.3, 1e-12);
  EXPECT_NEAR(*FaceLivenessChallenge::mouthRatioFromContours(contours), 0.6, 1e-12);
  FaceContourData oneEye = contours;
  oneEye.rightEye = {QPointF(0.5, 0.4), QPointF(0.6, 0.5)};  // fewer than 4 points
  // An eye with too few points is left out, and the other one alone gives the ratio.
  EXPECT_NEAR(*FaceLivenessChallenge::earFromContours(oneEye), 0.3, 1e-12);
  // All points share one x, so the eye has no width to divide by and the result is none.
  oneEye.leftEye = {QPointF(0.3, 0.4), QPointF(0.3, 0.5), QPointF(0.3, 0.6), QPointF(0.3, 0.45)};  // no width
  EXPECT_EQ(FaceLivenessChallenge::earFromContours(oneEye), std::nullopt);
  FaceContourData lip = contours;
  lip.upperLipTop = {QPointF(0.4, 0.7)};
  EXPECT_EQ(FaceLivenessChallenge::mouthRatioFromContours(lip), std::nullopt);
  EXPECT_EQ(FaceLivenessChallenge::mouthRatioFromContours(FaceContourData{}), std::nullopt);
  // The limit includes a magnitude of exactly 10, and the roll of 40 plays no part. 8.1 instead of
  // 8 gives about 10.08 and is refused.
  EXPECT_TRUE(FaceLivenessChallenge::poseLooksStraight({6, 8, 40}));
  EXPECT_FALSE(FaceLivenessChallenge::poseLooksStraight({6, 8.1, 0}));
}

TEST_F(ChallengeTest, DirectionSectors) {
  struct Row {
    double yaw, pitch;
    FaceDirection direction;
  };
  using D = FaceDirection;
  // The centre ends at a magnitude of 14, and each direction takes 45 degrees around its axis. The
  // last two rows lie on either side of a border at 22.5 degrees: (20, -8) is at about 21.8 and
  // still east, (20, -8.5) at about 23.0 and already north-east.
  for (const Row& row : std::vector<Row>{{13.9, 0, D::center}, {14, 0, D::e}, {15, 15, D::se}, {0, 20, D::s},
                                         {-15, 15, D::sw}, {-20, 0, D::w}, {-15, -15, D::nw}, {0, -20, D::n},
                                         {15, -15, D::ne}, {20, -8, D::e}, {20, -8.5, D::ne}}) {
    EXPECT_EQ(FaceLivenessChallenge::classifyDirection({row.yaw, row.pitch, 0}), row.direction)
        << row.yaw << "," << row.pitch;
  }
}

}  // namespace

namespace {

TEST(LivenessSampleWindow, KeepsThreeSecondsAndTakesTheMedianFromTenSamples) {
  app::LivenessSampleWindow window;
  // The values arrive in falling order, so each one has to be placed at the front of the sorted
  // list rather than appended.
  for (int i = 0; i < 9; ++i) window.add(1000 + i, double(9 - i));
  EXPECT_EQ(window.median(), std::nullopt);
  window.add(1009, 100);  // ten: 1 … 9 and 100, the mean of 5 and 6
  EXPECT_EQ(window.median(), 5.5);
  // Sorted, the values are 0 to 9 and 100; the sixth of the eleven is 5.
  window.add(1010, 0);  // eleven: the middle one
  EXPECT_EQ(window.median(), 5);
  window.add(4000, 7);  // 3000 ms after the first: all kept
  EXPECT_EQ(window.count(), 12);
  window.add(4001, 7);  // the first is now more than 3000 ms old
  // One sample leaves and one arrives, so the count stays at 12.
  EXPECT_EQ(window.count(), 12);
  // Far later: everything older goes, however many samples were held.
  for (int i = 0; i < 200; ++i) window.add(10'000 + i * 33, double(i));
  // The last sample is at 16,567 ms, so those from 13,567 ms on remain. Number 108 is at 13,564
  // and has gone; number 109 is at 13,597 and stays.
  EXPECT_EQ(window.count(), 91);  // 109 … 199
  EXPECT_EQ(window.median(), 154);
  // A NaN sorts last, and leaves again with its time.
  window.add(20'000, std::nan(""));
  EXPECT_EQ(window.count(), 1);
  // 3001 ms after the NaN it has to be found in the sorted list and removed, which needs the
  // ordering that places NaN last.
  window.add(23'001, 1);
  EXPECT_EQ(window.count(), 1);
  for (int i = 0; i < 9; ++i) window.add(23'100, 2);
  // Nine samples of 2 and the earlier 1 make ten, just enough for a median again.
  EXPECT_EQ(window.median(), 2);
  window.clear();
  EXPECT_EQ(window.count(), 0);
  EXPECT_EQ(window.median(), std::nullopt);
}

}  // namespace
