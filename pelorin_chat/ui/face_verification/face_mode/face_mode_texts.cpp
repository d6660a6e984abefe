/*
 * Turns the current face mode state or an interruption into the words the user reads, keeping
 * nothing between calls. facePrompt is a chain of early returns, so the order of its tests is the
 * priority; it leaves the final pause and the turn steps to helpers. A step's label is built in
 * one place and reused by the reason line and the rows of an interruption, so the same step reads
 * alike in both.
 */
#include "ui/face_verification/face_mode/face_mode_texts.h"

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// A direction other than the four straight ones gives an empty string, which livenessStepLabel
// takes as no emoji.
QString directionArrow(FaceDirection direction) {
  switch (direction) {
    case FaceDirection::n: return u"⬆️"_qs;
    case FaceDirection::e: return u"➡️"_qs;
    case FaceDirection::s: return u"⬇️"_qs;
    case FaceDirection::w: return u"⬅️"_qs;
    default: return {};
  }
}

QString gestureSign(HandGesture gesture) {
  switch (gesture) {
    case HandGesture::openPalm: return u"✋"_qs;
    case HandGesture::victory: return u"✌️"_qs;
    case HandGesture::fist: return u"✊"_qs;
  }
  return {};
}

QString turnPrompt(std::optional<FaceDirection> target, const AppLocalizations& t) {
  // A missing target is treated as center, which has no case here, so both end in the general
  // marker prompt.
  switch (target.value_or(FaceDirection::center)) {
    case FaceDirection::n: return t.faceTurnUp() + u" ⬆️"_qs;
    case FaceDirection::s: return t.faceTurnDown() + u" ⬇️"_qs;
    case FaceDirection::e: return t.faceTurnRight() + u" ➡️"_qs;
    case FaceDirection::w: return t.faceTurnLeft() + u" ⬅️"_qs;
    default: return t.faceTurnToMarker();
  }
}

}  // namespace

QString faceFinalPausePrompt(const FaceModeState& s, const AppLocalizations& t) {
  const FaceLivenessChallenge& c = s.challenge();
  // While the watchdogs are paused, a covered or partly visible face is not reported and the
  // prompt goes on to the mouth, settling and blink checks.
  if (!c.faceWatchdogsPaused()) {
    if (s.handOverFace()) return t.faceRemoveHand();
    if (!s.faceFullyVisible()) return t.faceShowFullFace();
  }
  if (c.finalPauseNeedsNeutralMouth()) return t.faceRelaxFace();
  if (!c.finalPauseSettled) return t.faceLookStraight();
  if (c.finalBlinkPending()) return t.faceBlink() + u" 😉"_qs;
  return t.faceDontMove();
}

// The rule number is a tag, not the order of the tests: rule 10 is decided before rules 6 to 9.
FacePrompt facePrompt(const FaceModeState& s, const AppLocalizations& t) {
  const bool calibrated = s.calibration().isCalibrated;
  const FaceLivenessChallenge& c = s.challenge();
  if (s.state() == FaceScreenState::done) return {QString(), false, 1};
  if (s.state() == FaceScreenState::processing) return {t.faceProcessing(), true, 2};
  // An uncalibrated face outside the bounds skips this and reaches rule 11.
  if (s.ovalState() == OvalBorderState::inBounds && !calibrated) {
    const QString text = s.handOverFace() ? t.faceRemoveHand() : s.faceFullyVisible() ? t.faceDontMove()
                                                                                        : t.faceShowFullFace();
    return {text, true, 3};
  }
  if (s.useChallenge() && calibrated) {
    if (c.recentering) return {c.recenterAfterHand ? t.faceRemoveHandLookStraight() : t.faceLookStraight(), false, 4};
    if (c.inFinalPause && !c.done) return {faceFinalPausePrompt(s, t), false, 5};
    const std::optional<LivenessStep> step = c.currentStep();
    if (!step) return {t.faceDontMove(), false, 10};
    switch (step->type) {
      case LivenessStepType::turn:
        // The target comes from the running challenge, while livenessStepParts takes the direction
        // stored in the step.
        return {c.turnReturnPending() ? t.faceLookStraight() : turnPrompt(c.targetDirection(), t), false, 6};
      case LivenessStepType::blink: return {t.faceBlink() + u" 😉"_qs, false, 7};
      case LivenessStepType::smile: return {t.faceSmile() + u" 😊"_qs, false, 8};
      case LivenessStepType::handGesture:
        return {t.faceShowGesture() + u' ' + gestureSign(step->gesture), false, 9};
    }
  }
  // Without a challenge, a calibrated face with its photo taken gets the rotate prompt; with no
  // photo yet it falls to rule 12 and holds still.
  if (s.useChallenge() || !calibrated || s.photoTaken()) {
    return {s.photoTaken() ? t.faceRotateHead() : t.facePlaceInFrame(), false, 11};
  }
  return {t.faceDontMove(), true, 12};
}

LivenessStepParts livenessStepParts(const LivenessStep& step, const AppLocalizations& t) {
  switch (step.type) {
    case LivenessStepType::turn:
      return {directionArrow(step.direction), t.faceStepTurn()};
    case LivenessStepType::blink:
      return {u"😉"_qs, t.faceStepBlink()};
    case LivenessStepType::smile:
      return {u"😊"_qs, t.faceStepSmile()};
    case LivenessStepType::handGesture:
      return {gestureSign(step.gesture), t.faceStepGesture()};
  }
  return {};
}

QString livenessStepLabel(const LivenessStep& step, const AppLocalizations& t) {
  const LivenessStepParts parts = livenessStepParts(step, t);
  // A name without an emoji stands alone, so it gets no trailing space.
  return parts.emoji.isEmpty() ? parts.name : parts.name + u' ' + parts.emoji;
}

QString interruptionReasonText(const FaceInterruption& i, const AppLocalizations& t) {
  switch (i.reason) {
    case LivenessInterruptReason::timeout:
      // Only a timeout gets a detail after the colon; a running step takes precedence over the
      // final pause.
      if (i.currentStep) return t.faceInterruptReasonTimeout() + u": "_qs + livenessStepLabel(*i.currentStep, t);
      if (i.finalPauseWasActive) return t.faceInterruptReasonTimeout() + u": "_qs + t.faceStepRecenter();
      return t.faceInterruptReasonTimeout();
    case LivenessInterruptReason::faceLost: return t.faceInterruptReasonFaceLost();
    case LivenessInterruptReason::outOfFrame: return t.faceInterruptReasonOutOfFrame();
    case LivenessInterruptReason::faceChanged: return t.faceInterruptReasonFaceChanged();
    case LivenessInterruptReason::suddenMove: return t.faceInterruptReasonSuddenMove();
  }
  return {};
}

std::vector<FaceStepRow> interruptionRows(const FaceInterruption& i, const AppLocalizations& t) {
  std::vector<FaceStepRow> rows;
  for (const LivenessStep& step : i.doneSteps) rows.push_back({FaceStepRowKind::passed, livenessStepLabel(step, t)});
  if (i.currentStep) {
    // Only running out of time fails the step. After a lost face or a sudden move the running step
    // is listed as pending.
    rows.push_back({i.reason == LivenessInterruptReason::timeout ? FaceStepRowKind::failed : FaceStepRowKind::pending,
                    livenessStepLabel(*i.currentStep, t)});
  }
  return rows;
}

}  // namespace app
