// The face mode's flow, headless: scripted detection streams through a fake
// host camera channel with a FakeClock. Meta flags, camera access and start,
// the oval and calibration rules, the watchdogs, interruptions, identity, the
// optional models, lifecycle and disposal, and one whole run to the hand-over.
#include "ui/face_verification/face_mode/test/face_mode_fixture.h"

namespace face_mode_test {
namespace {

using Steps = std::vector<LivenessStep>;

// Feeds scripted faces to a headless FaceModeState and checks what comes back out: hand-overs,
// interruptions, host calls and log lines, which the fixture gathers in lists. A test that depends
// on the kind of step calls seedFor first, because the state draws its challenge from the shared
// `random`. It then opens the screen, calibrates and answers steps, by hand or through a
// ChallengePlayer. Time moves when the test advances the clock, mostly inside send, so the gap
// given with an event is the time the state's watchdogs measure.
class FaceModeStateTest : public FaceModeFixture {
 protected:
  // Answers the challenge's steps until the attempt is interrupted or handed over.
  ChallengePlayer player() {
    // Both lists keep their entries for the whole test, so after the first interruption or
    // hand-over a player sends nothing more. The player holds no progress of its own, so a new one
    // can be made for each call.
    return ChallengePlayer{[this](const Face& f, std::chrono::milliseconds after) { send(f, after); },
                           [this] { return !interruptions.empty() || !handOvers.empty(); }};
  }
  void playStep() { player().playStep(*state); }
  void playUntilFinalPause() { player().playUntilFinalPause(*state); }
  static FaceModeParams withMeta(QList<SignInNameAndValue> meta) {
    FaceModeParams params;
    params.meta = std::move(meta);
    return params;
  }
};

TEST_F(FaceModeStateTest, MetaValuesAreComparedLowerCasedAndDiagnosticModeNeedsADryRun) {
  struct Case {
    // nullopt is a sign-in with no meta at all, unlike a list that merely lacks the names. Both
    // must give the defaults: challenge and final flash on, contour dots off.
    std::optional<QList<SignInNameAndValue>> meta;
    bool dryRun, debugSwitch;
    bool challenge, finalFlash, dots, diagnostic;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, false, true, true, false, false},
      {QList{item("other", "x")}, false, false, true, true, false, false},
      {QList{item("face-liveness", "LEGACY"), item("use-final-flash", "False"),
             item("show-face-contour-dots", "TRUE")},
       false, false, false, false, true, false},
      // The debug switch alone changes nothing on a real sign-in.
      {QList{item("face-liveness", "legacy")}, false, true, false, true, false, false},
      // In a dry run it gives diagnostic mode, which always runs the challenge.
      {QList{item("face-liveness", "legacy")}, true, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    diagnosticSwitch = c.debugSwitch;
    FaceModeParams params;
    params.meta = c.meta;
    params.dryRun = c.dryRun;
    // Without initState no camera start is involved; the getters answer from the params and
    // services alone. Assigning the new state destroys the one of the previous case.
    make(params);
    EXPECT_EQ(state->useChallenge(), c.challenge);
    EXPECT_EQ(state->useFinalFlash(), c.finalFlash);
    EXPECT_EQ(state->showFaceContourDots(), c.dots);
    EXPECT_EQ(state->diagnosticChallenge(), c.diagnostic);
    EXPECT_TRUE(state->useFinalBlink());
    EXPECT_TRUE(state->wakelockTag().startsWith(u"face-"));
  }
  make(withMeta({item("face-liveness", "x"), item("face-liveness", "legacy"), item("face-liveness-short", "true")}));
  EXPECT_TRUE(state->useChallenge());  // the first item of a name counts for a value
  EXPECT_TRUE(state->shortChallenge());  // any item of the name for a flag
  EXPECT_EQ(state->metaValue(u"face-liveness"_qs), u"x"_qs);
}

TEST_F(FaceModeStateTest, DiagnosticModeWritesTheEnvironmentAndCameraLines) {
  diagnosticSwitch = true;
  FaceModeParams params = withMeta({item("face-liveness", "legacy")});
  params.dryRun = true;
  open(params);
  // The assertion stops the test before the lines below index past the end of the list.
  ASSERT_GE(challengeLines.size(), 4);
  EXPECT_TRUE(challengeLines[0].startsWith(u"env: OS="_qs));
  EXPECT_EQ(challengeLines[1], u"env: face-meta=[face-liveness=legacy]"_qs);
  EXPECT_TRUE(challengeLines[2].startsWith(u"env: app="_qs));
  EXPECT_EQ(challengeLines[3], u"env: camera 1280x720 deviceId=cam detectorReady=true"_qs);
  // Outside diagnostic mode none of these are written.
  diagnosticSwitch = false;
  challengeLines.clear();
  open();
  // No face was sent, so no challenge has started; its session and identity lines would land in
  // this same list.
  EXPECT_TRUE(challengeLines.isEmpty());
}

TEST_F(FaceModeStateTest, StartUpStartsTheCameraOnceAndEventsReachTheFlow) {
  make();
  state->initState();
  EXPECT_EQ(count("start"), 0);  // one turn of the event loop first
  settle();
  EXPECT_EQ(count("start"), 1);
  ASSERT_TRUE(state->cameraInfo());
  EXPECT_EQ(state->cameraInfo()->width, 1280);
  EXPECT_EQ(state->state(), FaceScreenState::camera);
  EXPECT_EQ(faceDirLines, QStringList{u"================ SESSION: enter face screen ================"_qs});
  // A second start while one runs does nothing.
  holdStart = true;
  auto first = state->initCamera();
  auto second = state->initCamera();
  settle();
  // One start comes from initState and one from the first initCamera, which the host still holds
  // back. The second initCamera adds none.
  EXPECT_EQ(count("start"), 2);
  EXPECT_TRUE(state->cameraStarting());
  answerStart();
  settle();
  EXPECT_FALSE(state->cameraStarting());
  EXPECT_EQ(count("stop"), 1);  // the previous client was stopped first
  send(Face{});
  EXPECT_EQ(state->ovalState(), OvalBorderState::inBounds);
}

TEST_F(FaceModeStateTest, ConsentDeniedShowsTheSheetAndAResumeWithConsentClosesItAndStarts) {
  consent = WindowsPermissionState::denied;
  open();
  EXPECT_TRUE(permissionSheetOpen);
  EXPECT_TRUE(state->permissionDialogOpen());
  state->onResumed();  // still denied: nothing
  EXPECT_EQ(permissionCloses, 0);
  consent = WindowsPermissionState::granted;
  state->onResumed();
  EXPECT_EQ(permissionCloses, 1);
  // The open sheet is a coroutine that looks at its flag after every 10 ms sleep on the fake
  // clock. Clearing the flag is not enough: the clock must move and the loop must turn before the
  // state goes on to start the camera.
  clock.advance(20ms);
  settle();
  EXPECT_EQ(count("start"), 1);
  EXPECT_EQ(state->state(), FaceScreenState::camera);
}

TEST_F(FaceModeStateTest, ConsentStillDeniedIsTheErrorAndAResumeRestartsTheCameraOnce) {
  consent = WindowsPermissionState::denied;
  open();
  // Here the test closes the sheet itself, as a user would, with consent still denied, so the
  // start is given up without a call to the host.
  permissionSheetOpen = false;
  clock.advance(20ms);
  settle();
  EXPECT_EQ(state->state(), FaceScreenState::error);
  EXPECT_EQ(state->errorMessage(), u"No camera found"_qs);
  EXPECT_EQ(count("start"), 0);
  consent = WindowsPermissionState::notDetermined;
  // With the reply held back, the second resume arrives while the first start is still running.
  // The fixture's destructor answers it after the state is gone.
  holdStart = true;
  state->onResumed();
  state->onResumed();
  settle();
  EXPECT_EQ(state->state(), FaceScreenState::camera);
  EXPECT_FALSE(state->errorMessage());
  EXPECT_EQ(count("start"), 1);
}

TEST_F(FaceModeStateTest, AFailedStartIsTheErrorState) {
  // This replaces the fixture's handler before the screen opens, so calls are no longer recorded
  // and every method fails, not just the start.
  methods.SetMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
    result->Error("camera_start_failed", "no device");
  });
  open();
  EXPECT_EQ(state->state(), FaceScreenState::error);
  EXPECT_TRUE(console.filter(u"[FaceVerification] _initCamera error: "_qs).size() == 1)
      << console.join('\n').toStdString();
}

TEST_F(FaceModeStateTest, DisposingDuringAStartStopsThatCameraWhenTheStartReturns) {
  holdStart = true;
  open();
  ASSERT_TRUE(heldStart);
  state.reset();
  settle();
  // Disposal may send stops of its own, so the count is taken here and the late reply must add
  // exactly one. Without that stop the camera would go on running with nobody to own it.
  const int stopsAtDispose = count("stop");
  answerStart();
  settle();
  EXPECT_EQ(count("stop"), stopsAtDispose + 1);
  EXPECT_EQ(calls.back(), "stop");
}

TEST_F(FaceModeStateTest, TheOvalIsStrictUntilCalibrated) {
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn; });
  open();
  // The strict limit lies between 0.44 and 0.46 radii. An offset of 0.44 puts the box centre at
  // frame x 0.5 + 0.44 * 123.75 / 440 = 0.624, and 0.46 puts it at 0.629.
  send(Face{.offset = 0.44});
  EXPECT_EQ(state->ovalState(), OvalBorderState::inBounds);
  send(Face{.offset = 0.46});
  EXPECT_NE(state->ovalState(), OvalBorderState::inBounds);
  EXPECT_EQ(state->calibration().progress(), 0);  // leaving the oval restarts the calibration
  calibrate();
  send(Face{.offset = 0.9});
  EXPECT_EQ(state->ovalState(), OvalBorderState::inBounds);
  send(Face{.offset = 1.6, .score = 0.95});
  EXPECT_EQ(state->ovalState(), OvalBorderState::outOfBounds);
}

TEST_F(FaceModeStateTest, AFaceAtTheFrameEdgeBlocksCalibrationAndEveryFifteenthFrameIsLogged) {
  open();
  // A left edge of 0.01 with the right edge at 0.8 has its centre at 0.405, about 0.34 radii off,
  // which is inside the strict limit, so the edge and not the oval blocks. The 40 frames last 4 s,
  // twice the steady time calibration needs.
  for (int i = 0; i < 40; ++i) send(Face{.left = 0.01}, 100ms);
  EXPECT_FALSE(state->calibration().isCalibrated);
  EXPECT_FALSE(state->faceFullyVisible());
  ASSERT_EQ(appLines.size(), 3);  // frames 1, 16 and 31
  EXPECT_TRUE(appLines[0].startsWith(u"calib blocked: handOverFace=false faceScore=0.95 bb="_qs)) << appLines[0].toStdString();
  // Without a score the contours would decide; a low score is not fully visible either.
  send(Face{.score = 0.84});
  EXPECT_FALSE(state->faceFullyVisible());
  // The blocked frames leave nothing lasting behind: a centred face can still calibrate.
  calibrate();
}

TEST_F(FaceModeStateTest, AHandOfTwentyPointsIsNoHandAndTwentyOneOverTheFaceBlockCalibration) {
  open();
  send(Face{});
  // The palm lies wholly inside the face box (x 0.42 to 0.58, y 0.35 to 0.65): the wrist is at y
  // 0.6, the tips at 0.6 - 0.05 * 2.2 = 0.49, and x stays within 0.0225 of 0.5.
  QList<QPointF> overFace = handPoints(HandGesture::openPalm, QPointF(0.5, 0.6), 0.05);
  // Dropping the last point removes just one fingertip. Both lists are sent twice, so the number
  // of points is the one difference between the two checks.
  send(Face{.handFrame = overFace.mid(0, 20)});
  send(Face{.handFrame = overFace.mid(0, 20)});
  EXPECT_FALSE(state->handOverFace());
  send(Face{.handFrame = overFace});
  send(Face{.handFrame = overFace});
  EXPECT_TRUE(state->handOverFace());
  EXPECT_TRUE(state->visibilityWarning());
  for (int i = 0; i < 30; ++i) send(Face{.handFrame = overFace}, 100ms);
  EXPECT_FALSE(state->calibration().isCalibrated);
  EXPECT_TRUE(appLines.first().startsWith(u"calib blocked: handOverFace=true"_qs));
}

TEST_F(FaceModeStateTest, AFaceOutOfTheOvalFor700MsGoesOnAndFor701MsInterrupts) {
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn; });
  open();
  calibrate();
  ASSERT_TRUE(state->challenge().active);
  // Timing runs from the first event outside the oval, not from the last one inside; otherwise the
  // next event would already stand at 33 + 700 = 733 ms and interrupt.
  send(Face{.offset = 1.2});
  send(Face{.offset = 1.2}, 700ms);
  EXPECT_TRUE(interruptions.empty());
  send(Face{});  // back inside: the watchdog starts again
  send(Face{.offset = 1.2});
  send(Face{.offset = 1.2}, 701ms);
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_EQ(interruptions[0].reason, LivenessInterruptReason::outOfFrame);
  EXPECT_TRUE(interruptions[0].doneSteps.empty());
  ASSERT_TRUE(interruptions[0].currentStep);
  EXPECT_EQ(interruptions[0].currentStep->type, LivenessStepType::turn);
  EXPECT_TRUE(console.contains(u"[FaceVerification] challenge: face out of oval 701ms → full reset"_qs));
  // The attempt was reset; while the sheet is shown events are dropped.
  EXPECT_FALSE(state->calibration().isCalibrated);
  EXPECT_EQ(state->interruptCount(), 1);
  EXPECT_TRUE(state->sheetOpen());
  send(Face{});
  EXPECT_EQ(state->ovalState(), OvalBorderState::noFace);
  interruptedOpen = false;
  clock.advance(20ms);
  settle();
  EXPECT_FALSE(state->sheetOpen());
  send(Face{});
  EXPECT_EQ(state->ovalState(), OvalBorderState::inBounds);
}

TEST_F(FaceModeStateTest, DuringAHandStepAVanishedFaceIsTimedAndAFaceOutOfTheOvalIsNot) {
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::handGesture; });
  open();
  calibrate();
  ASSERT_TRUE(state->isHandStepActive());
  ASSERT_TRUE(state->challenge().faceWatchdogsPaused());
  send(Face{.offset = 1.2});
  // This is more than twice the 700 ms allowed in a turn step. The paused watchdogs cover the oval
  // check, while the check for a missing face below keeps running.
  send(Face{.offset = 1.2}, 1500ms);
  EXPECT_TRUE(interruptions.empty());
  send(Face{.detected = false});
  send(Face{.detected = false}, 701ms);
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_EQ(interruptions[0].reason, LivenessInterruptReason::faceLost);
}

TEST_F(FaceModeStateTest, AfterAPassedStepAnInterruptionListsItAndTheCurrentStep) {
  // A second step is required so that a current step exists once the first has passed; it is
  // dereferenced below.
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn && s.size() >= 2; });
  open();
  calibrate();
  playStep();
  ASSERT_EQ(state->challenge().stepStats().size(), 1u);
  player().recentre(*state);
  // Then the current step runs out of time.
  const LivenessStep current = *state->challenge().currentStep();
  // This face stays centred, so the oval watchdog keeps quiet, but with steady eyes and smile and
  // no hand it completes no step. The loop allows 100 * 100 ms = 10 s for the timeout.
  for (int i = 0; i < 100 && interruptions.empty(); ++i) send(Face{.eyes = 0.9, .smile = 0.5}, 100ms);
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_EQ(interruptions[0].reason, LivenessInterruptReason::timeout);
  ASSERT_EQ(interruptions[0].doneSteps.size(), 1u);
  EXPECT_EQ(interruptions[0].doneSteps[0].type, LivenessStepType::turn);
  // `current` was copied before the timeout, because the interruption resets the challenge it came
  // from.
  EXPECT_EQ(interruptions[0].currentStep, current);
}

TEST_F(FaceModeStateTest, IdentityCosineOf0363PassesAnd03629Interrupts) {
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn; });
  embedderAvailable = true;
  open();
  calibrate();
  // The embedder's reply must arrive before the first embedding is sent.
  settle();
  EXPECT_EQ(count("requestEmbedding"), 1);  // at the challenge start
  EXPECT_TRUE(state->identityAvailable());
  // Builds a unit vector whose dot product with the reference {1, 0} is c itself: 0.363 gives
  // about {0.363, 0.932}. The limit is inclusive, so 0.363 passes.
  const auto at = [](double c) { return QList<double>{c, std::sqrt(1 - c * c)}; };
  send(Face{.embedding = QList<double>{1, 0}});
  EXPECT_TRUE(challengeLines.contains(u"identity: reference embedding captured"_qs));
  send(Face{.embedding = at(0.363)});
  EXPECT_TRUE(interruptions.empty());
  EXPECT_TRUE(challengeLines.contains(u"identity: cos=0.363 (порог 0.363)"_qs));
  send(Face{.embedding = at(0.3629)});
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_EQ(interruptions[0].reason, LivenessInterruptReason::faceChanged);
}

TEST_F(FaceModeStateTest, WithoutAnEmbedderIdentityIsSwitchedOff) {
  open();
  calibrate();
  settle();
  EXPECT_FALSE(state->identityAvailable());
  EXPECT_TRUE(challengeLines.contains(u"identity: embedder unavailable — контроль отключён"_qs));
}

TEST_F(FaceModeStateTest, OptionalModelsFollowThePhaseAndAreSentOnlyOnChange) {
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn && s[1].type == LivenessStepType::smile; },
          true);
  // The flag must agree with the `true` given to seedFor, or the screen would draw a different
  // challenge from the one probed.
  open(withMeta({item("face-liveness-short", "true")}));
  const auto sent = [this] {
    const EncodableValue& args = arguments["setActiveModels"];
    const auto& map = std::get<EncodableMap>(args);
    return std::array<bool, 3>{std::get<bool>(map.at(EncodableValue("eye"))),
                               std::get<bool>(map.at(EncodableValue("emotion"))),
                               std::get<bool>(map.at(EncodableValue("hand")))};
  };
  send(Face{});
  send(Face{});
  settle();
  EXPECT_EQ(count("setActiveModels"), 1);
  EXPECT_EQ(sent(), (std::array<bool, 3>{false, false, true}));  // calibrating: hands only
  calibrate();
  send(Face{});
  settle();
  EXPECT_EQ(sent(), (std::array<bool, 3>{false, false, false}));  // a turn step
  playStep();
  player().recentre(*state);
  send(Face{.eyes = 0.9, .smile = 0.5});
  settle();
  EXPECT_EQ(sent(), (std::array<bool, 3>{false, true, false}));  // smile: the emotion model
  // Three changes make three calls, however many events went out: hand on, everything off, emotion
  // on. Re-centring adds none.
  EXPECT_EQ(count("setActiveModels"), 3);
}

TEST_F(FaceModeStateTest, OneWholeRunFromCalibrationThroughTheChallengeToTheHandOver) {
  seedFor([](const Steps& s) { return s.size() >= 2; });
  // With the final blink off, the open-eyed face sent below is enough to complete the final pause.
  open(withMeta({item("use-final-blink", "false")}));
  send(Face{});
  EXPECT_EQ(state->ovalState(), OvalBorderState::inBounds);
  calibrate();
  EXPECT_TRUE(console.contains(u"[FACE] === CALIBRATED === starting challenge"_qs));
  EXPECT_TRUE(challengeLines.filter(u"================ SESSION: start: "_qs).size() == 1);
  playUntilFinalPause();
  ASSERT_TRUE(state->challenge().inFinalPause);
  EXPECT_TRUE(state->isFinalPauseActive());
  for (int i = 0; i < 60 && handOvers.empty(); ++i) send(Face{.eyes = 0.9, .smile = 0.5}, 50ms);
  ASSERT_EQ(handOvers, std::vector<FaceHandOver>{FaceHandOver::challengeCompleted});
  EXPECT_TRUE(interruptions.empty());
  EXPECT_TRUE(state->livenessDone());
  EXPECT_NE(state->captureStartMs(), 0);
  // The clock has not moved since the event that handed over, so the full time is left. Half of it
  // is gone after 4.5 s, which makes the span 9 s.
  EXPECT_DOUBLE_EQ(*state->timeLeft(), 1.0);
  clock.advance(4500ms);
  EXPECT_DOUBLE_EQ(*state->timeLeft(), 0.5);
  // The watchdogs have stopped: a vanished face no longer interrupts.
  send(Face{.detected = false});
  send(Face{.detected = false}, 2000ms);
  EXPECT_TRUE(interruptions.empty());
}

TEST_F(FaceModeStateTest, LegacyModeCapturesAfterCalibrationAndFinishesTheCircle) {
  open(withMeta({item("face-liveness", "legacy")}));
  calibrate();
  ASSERT_EQ(handOvers, std::vector<FaceHandOver>{FaceHandOver::legacyCalibrated});
  state->setPhoto(QByteArray("png"));
  send(Face{});
  // The first second of the circle counts nothing.
  send(toward(FaceDirection::e), 500ms);
  send(toward(FaceDirection::e), 500ms);
  EXPECT_TRUE(state->matchedDirections().isEmpty());
  // A ChallengePlayer would count as ended since the first hand-over, so the turns are sent
  // directly, 300 ms for each direction.
  for (const FaceDirection d : {FaceDirection::e, FaceDirection::s, FaceDirection::w}) {
    for (int i = 0; i < 6; ++i) send(toward(d), 50ms);
  }
  // e, s and w with the bridged se and sw: five; n finishes the circle.
  EXPECT_EQ(state->matchedDirections().size(), 5);
  EXPECT_FALSE(state->livenessDone());
  for (int i = 0; i < 6; ++i) send(toward(FaceDirection::n), 50ms);
  EXPECT_TRUE(state->livenessDone());
  // n adds itself and bridges nw towards w and ne towards e: 5 + 3 = 8.
  EXPECT_EQ(state->matchedDirections().size(), 8);
  clock.advance(600ms);
  settle();
  EXPECT_EQ(state->state(), FaceScreenState::processing);
  EXPECT_EQ(handOvers.back(), FaceHandOver::legacyFullCircle);
}

}  // namespace
}  // namespace face_mode_test
