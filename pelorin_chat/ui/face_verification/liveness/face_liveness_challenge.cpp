/*
 * Runs a liveness check as a state machine driven by camera frames. start draws the steps, and
 * update judges each frame against the current one. Between steps the face must come back to the
 * centre (recentering), and after the last step a final pause waits for a calm, straight face
 * before completed is returned. Timing comes from the injected clock in milliseconds. A run ends
 * with active false; done is true only when it completed. Diagnostic runs skip timed-out steps
 * instead of failing and have no final pause.
 */
#include "ui/face_verification/liveness/face_liveness_challenge.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "app_core_kit/clock.h"
#include "config/debug_flags.h"
#include "ui/face_verification/liveness/face_dir_log.h"

namespace app {

namespace {

// Below this a pose classifies as centre. It is wider than kCentredMagnitude, so a pose of 12
// satisfies the centre a turn must start from but not the return to it.
constexpr double kCentreMagnitude = 14;
// A turn must be held this long, so a single stray frame in the right sector does not pass.
constexpr qint64 kTurnHoldMs = 150;
constexpr double kCentredMagnitude = 10;
constexpr qint64 kRecentreMinMs = 900;
// Limit for poses whose eye and mouth ratios may feed the baselines; a more turned face would
// distort them. The end of the final pause uses it too.
constexpr double kSampleMagnitude = 18;
// Applied to yaw and pitch separately, not to the magnitude: 15 and 15 passes here although its
// magnitude is about 21.
constexpr double kExpressionAngleLimit = 18;
// Raw samples this far apart or more are not compared, since a real head can turn far in that
// time.
constexpr qint64 kSuddenMoveWindowMs = 250;
constexpr double kSuddenMoveDegrees = 30;
constexpr qint64 kHandCooldownMs = 2000;

// Yaw 6 and pitch 8 give 10, which is just within the centred limit.
double magnitudeOf(const FaceAngles& angles) { return std::sqrt(angles.yaw * angles.yaw + angles.pitch * angles.pitch); }

QString fixed(std::optional<double> value, int decimals) {
  return value ? QString::number(*value, 'f', decimals) : QStringLiteral("null");
}

QString threshold(std::optional<double> baseline, double factor) {
  return baseline ? QString::number(*baseline * factor, 'f', 4) : QStringLiteral("n/a");
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The four main directions also take their neighbours, so n spans 135 degrees; a diagonal target
// takes only itself.
bool accepts(FaceDirection target, FaceDirection seen) {
  using D = FaceDirection;
  switch (target) {
    case D::n: return seen == D::nw || seen == D::n || seen == D::ne;
    case D::e: return seen == D::ne || seen == D::e || seen == D::se;
    case D::s: return seen == D::se || seen == D::s || seen == D::sw;
    case D::w: return seen == D::sw || seen == D::w || seen == D::nw;
    default: return seen == target;
  }
}

// Height over width of the points' bounding box: 30 wide and 9 high gives 0.3, and closing the eye
// lowers it. Too few points or almost no width gives none instead of a division by nearly zero.
std::optional<double> eyeRatio(const QList<QPointF>& points) {
  if (points.size() < 4) return std::nullopt;
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  const double width = maxX - minX;
  if (width <= 0.0001) return std::nullopt;
  return (maxY - minY) / width;
}

}  // namespace

LivenessStartOptions LivenessStartOptions::fromDebugFlags() {
  LivenessStartOptions options;
  options.diagnostic = DebugFlags::livenessDiagnostic.value();
  options.repeats = DebugFlags::livenessDiagnosticRepeats.value();
  options.diagnosticSteps = DebugFlags::livenessDiagnosticSteps.value();
  return options;
}

FaceLivenessChallenge::FaceLivenessChallenge(Clock& clock, bool useFinalBlink, QRandomGenerator* random,
                                             LivenessOutputs outputs)
    : _clock(clock),
      _useFinalBlink(useFinalBlink),
      _random(random ? random : QRandomGenerator::global()),
      _outputs(std::move(outputs)) {
  // Missing outputs are filled in here, so the logging methods can call them without a check.
  if (!_outputs.console) _outputs.console = [](const QString& line) { qDebug().noquote() << line; };
  if (!_outputs.challengeLog) _outputs.challengeLog = [](const QString& line) { face_dir_log::challengeLog(line); };
}

qint64 FaceLivenessChallenge::nowMs() const { return _clock.nowMicros() / 1000; }

void FaceLivenessChallenge::console(const QString& line) const { _outputs.console(line); }
void FaceLivenessChallenge::challengeLog(const QString& line) const { _outputs.challengeLog(line); }

std::vector<LivenessStep> FaceLivenessChallenge::diagnosticStepPool() {
  using D = FaceDirection;
  return {LivenessStep::blink(),          LivenessStep::hand(HandGesture::openPalm),
          LivenessStep::hand(HandGesture::victory), LivenessStep::hand(HandGesture::fist),
          LivenessStep::turn(D::n),       LivenessStep::turn(D::e),
          LivenessStep::turn(D::s),       LivenessStep::turn(D::w),
          LivenessStep::smile()};
}

// A diagnostic run keeps the pool's order. A normal run has one turn plus a hand gesture or smile
// when short, and one turn, one gesture and sometimes a smile when full, in random order. The
// order of the random draws matters to a test with a seeded generator.
std::vector<LivenessStep> FaceLivenessChallenge::buildSteps(const LivenessStartOptions& options) {
  if (options.diagnostic) {
    std::vector<LivenessStep> pool = diagnosticStepPool();
    if (options.diagnosticSteps && !options.diagnosticSteps->isEmpty()) {
      std::vector<LivenessStep> chosen;
      for (const LivenessStep& step : pool)
        if (options.diagnosticSteps->contains(step.text())) chosen.push_back(step);
      // If none of the requested names matches a step text, the whole pool runs rather than an
      // empty challenge.
      if (!chosen.empty()) pool = std::move(chosen);
    }
    // Repeats apply only when one step is left: blink with 5 repeats gives five blink steps, while
    // two chosen steps run once each.
    if (pool.size() == 1 && options.repeats >= 2) {
      diagnosticRepeats = options.repeats;
      return std::vector<LivenessStep>(size_t(options.repeats), pool.front());
    }
    return pool;
  }
  static constexpr HandGesture kGestures[3] = {HandGesture::openPalm, HandGesture::victory, HandGesture::fist};
  FaceDirection directions[4] = {FaceDirection::n, FaceDirection::e, FaceDirection::s, FaceDirection::w};
  std::shuffle(std::begin(directions), std::end(directions), *_random);
  const bool extra = _random->bounded(2) == 1;
  std::vector<LivenessStep> steps{LivenessStep::turn(directions[0])};
  if (options.shortChallenge) {
    steps.push_back(extra ? LivenessStep::hand(kGestures[_random->bounded(3)]) : LivenessStep::smile());
  } else {
    if (extra) steps.push_back(LivenessStep::smile());
    steps.push_back(LivenessStep::hand(kGestures[_random->bounded(3)]));
  }
  std::shuffle(steps.begin(), steps.end(), *_random);
  return steps;
}

void FaceLivenessChallenge::start(const LivenessStartOptions& options) {
  // Must come first: it clears the baselines set below and the repeat count that buildSteps may
  // set.
  reset();
  _earBaseline = options.earBaseline;
  _mouthBaseline = options.mouthBaseline;
  _diagnostic = options.diagnostic;
  _steps = buildSteps(options);
  active = true;
  const qint64 now = nowMs();
  _challengeStartMs = now;
  _stepStartMs = now;
  QStringList texts;
  for (const LivenessStep& step : _steps) texts << step.text();
  console(QStringLiteral("[FaceLiveness] start: ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" earBaseline=") +
          fixed(_earBaseline, 3));
}

void FaceLivenessChallenge::reset() {
  _steps.clear();
  stepIndex = 0;
  active = done = false;
  _challengeStartMs = _stepStartMs = _holdStartMs = 0;
  _seenCenter = _awaitingReturn = false;
  _blinkSeenOpen = _blinkSeenClosed = false;
  _leftEye.clear();
  _rightEye.clear();
  _smileSeenNeutral = false;
  inFinalPause = false;
  _finalPauseStartMs = 0;
  // -1 until a final pause has been completed.
  finalPauseDurationMs = -1;
  finalPauseSettled = false;
  _finalPauseSettledAtMs = 0;
  _finalBlinkDone = false;
  // True by default; only a final pause after a smile asks for a neutral mouth.
  _neutralMouthSeen = true;
  recentering = recenterAfterHand = false;
  _recenterStartMs = 0;
  _handInFrame = false;
  _earBaseline.reset();
  _mouthBaseline.reset();
  _earWindow.clear();
  _mouthWindow.clear();
  _lastRawYaw = _lastRawPitch = 0;
  _lastRawAtMs = 0;
  _handCooldownEndMs = 0;
  _diagnostic = false;
  diagnosticRepeats = 1;
  _lastLoggedDiagnosticStep = -1;
  _stats.clear();
  teleportCount = 0;
  _planarity.reset();
}

void FaceLivenessChallenge::feedBaselines(const FaceContourData& contours) {
  // Contours are ignored outside a run, so they can't leak into a later baseline.
  if (!active || done) return;
  addRatios(nowMs(), &contours, true, true);
}

// A ratio that can't be computed adds nothing, so unusable contours leave the windows as they
// were.
void FaceLivenessChallenge::addRatios(qint64 now, const FaceContourData* contours, bool ear, bool mouth) {
  if (!contours) return;
  if (ear)
    if (const std::optional<double> ratio = earFromContours(*contours)) _earWindow.add(now, *ratio);
  if (mouth)
    if (const std::optional<double> ratio = mouthRatioFromContours(*contours)) _mouthWindow.add(now, *ratio);
}

// None once the last step is finished, which is the case throughout the final pause.
std::optional<LivenessStep> FaceLivenessChallenge::currentStep() const {
  if (stepIndex < 0 || stepIndex >= int(_steps.size())) return std::nullopt;
  return _steps[size_t(stepIndex)];
}

bool FaceLivenessChallenge::isHandStep() const {
  return stepIndex >= 0 && stepIndex < int(_steps.size()) &&
         _steps[size_t(stepIndex)].type == LivenessStepType::handGesture;
}

bool FaceLivenessChallenge::turnReturnPending() const {
  const std::optional<LivenessStep> step = currentStep();
  return step && step->type == LivenessStepType::turn && _awaitingReturn;
}

// None while the face is on its way back to the centre, so the direction is offered only while it
// is wanted.
std::optional<FaceDirection> FaceLivenessChallenge::targetDirection() const {
  const std::optional<LivenessStep> step = currentStep();
  if (!step || step->type != LivenessStepType::turn || _awaitingReturn || recentering) return std::nullopt;
  return step->direction;
}

bool FaceLivenessChallenge::finalBlinkPending() const {
  // Uses the same conditions as the blink check in finalPauseRule, so this is true only while a
  // blink would count. With whole milliseconds, > 899 means from 900 on.
  return inFinalPause && !done && _useFinalBlink && !_finalBlinkDone && finalPauseSettled &&
         nowMs() - _finalPauseSettledAtMs > 899;
}

bool FaceLivenessChallenge::finalPauseNeedsNeutralMouth() const { return inFinalPause && !done && !_neutralMouthSeen; }

// The cooldown extends the pause for 2000 ms beyond a hand step, while the hand is still leaving
// the picture.
bool FaceLivenessChallenge::faceWatchdogsPaused() const { return isHandStep() || nowMs() < _handCooldownEndMs; }

qint64 FaceLivenessChallenge::currentTimeoutMs() const {
  if (inFinalPause) return kFinalPauseTimeoutMs;
  return isHandStep() ? kHandStepTimeoutMs : kStepTimeoutMs;
}

std::optional<double> FaceLivenessChallenge::stepTimeLeftFraction() const {
  if (!active || _stepStartMs == 0 || recentering) return std::nullopt;
  const qint64 now = nowMs();
  double left = 1.0 - double(now - _stepStartMs) / double(currentTimeoutMs());
  // The tighter limit wins: half the step time but a tenth of the challenge time left gives 0.1.
  // Diagnostic runs have no total limit.
  if (!_diagnostic) left = std::min(left, 1.0 - double(now - _challengeStartMs) / double(kChallengeTimeoutMs));
  return std::clamp(left, 0.0, 1.0);
}

std::optional<double> FaceLivenessChallenge::earFromContours(const FaceContourData& contours) {
  const std::optional<double> left = eyeRatio(contours.leftEye);
  const std::optional<double> right = eyeRatio(contours.rightEye);
  if (left && right) return (*left + *right) / 2.0;
  // One readable eye is enough; with neither the result is none.
  return left ? left : right;
}

// Lip width divided by the distance between the first points of both eyes, which cancels the
// distance to the camera: a lip 50 wide with those points 100 apart gives 0.5 at any scale.
std::optional<double> FaceLivenessChallenge::mouthRatioFromContours(const FaceContourData& contours) {
  const QList<QPointF>& lip = contours.upperLipTop;
  if (lip.size() < 2 || contours.leftEye.isEmpty() || contours.rightEye.isEmpty()) return std::nullopt;
  double minX = lip[0].x(), maxX = minX;
  for (const QPointF& p : lip) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
  }
  const double extent = maxX - minX;
  const QPointF between = contours.rightEye[0] - contours.leftEye[0];
  const double eyes = std::hypot(between.x(), between.y());
  if (extent <= 0 || eyes <= 0.0001) return std::nullopt;
  return extent / eyes;
}

bool FaceLivenessChallenge::poseLooksStraight(const FaceAngles& angles) { return magnitudeOf(angles) <= 10; }

// Splits the circle into eight sectors of 45 degrees, with positive yaw as e and positive pitch as
// s. The added 22.5 puts each direction in the middle of its sector. Yaw 0 and pitch -20 give -90
// + 22.5 = -67.5, then 292.5 after the wrap, and index 6, which is n.
FaceDirection FaceLivenessChallenge::classifyDirection(const FaceAngles& angles) {
  if (magnitudeOf(angles) < kCentreMagnitude) return FaceDirection::center;
  static constexpr FaceDirection kSectors[8] = {FaceDirection::e, FaceDirection::se, FaceDirection::s,
                                                FaceDirection::sw, FaceDirection::w, FaceDirection::nw,
                                                FaceDirection::n, FaceDirection::ne};
  double degrees = std::fmod(std::atan2(angles.pitch, angles.yaw) * 180.0 / M_PI + 22.5, 360.0);
  if (degrees < 0) degrees += 360.0;
  return kSectors[std::clamp(int(degrees / 45.0), 0, 7)];
}

// Call it once per frame. The order of the stages matters: recentring comes before the timeout,
// the timeout before the step rules, and the hand step before anything that needs a face. An ended
// run ignores further frames.
LivenessUpdateEvent FaceLivenessChallenge::update(const LivenessFrame& frame) {
  if (!active || done) return LivenessUpdateEvent::none;
  if (_diagnostic && stepIndex < int(_steps.size()) && stepIndex != _lastLoggedDiagnosticStep) {
    challengeLog(QStringLiteral("-------- step %1/%2: %3 --------")
                     .arg(stepIndex + 1)
                     .arg(_steps.size())
                     .arg(_steps[size_t(stepIndex)].text()));
    _lastLoggedDiagnosticStep = stepIndex;
  }
  const qint64 now = nowMs();
  // A frame without this value keeps the last known one.
  if (frame.handInFrame) _handInFrame = *frame.handInFrame;

  if (recentering) {
    // The step's clock is held back while recentring, so that time is not charged to the step,
    // though it still counts towards the challenge total.
    _stepStartMs = now;
    // A gesture left over from before must not pass the next hand step, so recentring can't end
    // until the hand is out of the frame.
    if (isHandStep() && _handInFrame) return LivenessUpdateEvent::none;
    if (frame.smoothed && frame.faceClean) {
      const double magnitude = magnitudeOf(*frame.smoothed);
      if (magnitude <= kSampleMagnitude) addRatios(now, frame.contours, true, true);
      // Both are needed: at least 900 ms since the last step and a pose within 10. The wait also
      // collects fresh baseline samples. The frame that ends recentring goes on to be judged by
      // the step.
      if (now - _recenterStartMs >= kRecentreMinMs && magnitude <= kCentredMagnitude) recentering = false;
    }
    if (recentering) return LivenessUpdateEvent::none;
    recenterAfterHand = false;
  }

  const bool timedOut = now - _stepStartMs > currentTimeoutMs();
  if (_diagnostic) {
    // A timed-out step is recorded as not passed and the run goes on. Skipping the last one still
    // ends in completed, so read the stats to see what really passed.
    if (timedOut && stepIndex < int(_steps.size())) {
      const LivenessStep skipped = _steps[size_t(stepIndex)];
      console(QStringLiteral("[FaceLiveness] diagnostic: step=") + skipped.text() + QStringLiteral(" TIMEOUT → skip"));
      _stats.push_back(LivenessStepStat{skipped, now - _stepStartMs, false});
      advance(now);
      if (stepIndex < int(_steps.size())) {
        recentering = true;
        _recenterStartMs = now;
        recenterAfterHand = skipped.type == LivenessStepType::handGesture;
        return LivenessUpdateEvent::stepSkipped;
      }
      console(QStringLiteral("[FaceLiveness] diagnostic: all steps done (last skipped)"));
      done = true;
      active = false;
      return LivenessUpdateEvent::completed;
    }
  } else if (timedOut || now - _challengeStartMs > kChallengeTimeoutMs) {
    const std::optional<LivenessStep> step = currentStep();
    const QString what = inFinalPause ? QStringLiteral("final pause")
                                      : QStringLiteral("step=") + (step ? step->text() : QStringLiteral("none"));
    console(QStringLiteral("[FaceLiveness] timeout: %1 stepElapsed=%2 totalElapsed=%3")
                .arg(what)
                .arg(now - _stepStartMs)
                .arg(now - _challengeStartMs));
    // done stays false, which tells a failed run from a finished one.
    active = false;
    return LivenessUpdateEvent::failedTimeout;
  }

  const std::optional<LivenessStep> step = currentStep();
  if (!step && !inFinalPause) return LivenessUpdateEvent::none;

  if (step && step->type == LivenessStepType::handGesture) {
    // Hand steps return before the face checks, so they work with no face in view. Dropping the
    // raw sample keeps the next face frame from being compared with one taken before the gesture.
    _lastRawAtMs = 0;
    return gestureRule(now, step->gesture, frame.handGesture) ? completeStep(now) : LivenessUpdateEvent::none;
  }

  if (!frame.smoothed) return LivenessUpdateEvent::none;
  const FaceAngles& smoothed = *frame.smoothed;
  const double magnitude = magnitudeOf(smoothed);

  // A face frame without raw angles neither checks nor moves the sudden-move sample.
  if (frame.rawCalibrated) {
    const FaceAngles& raw = *frame.rawCalibrated;
    // A time of 0 means there is no sample to compare. Yaw going from -5 to 28 within 100 ms is a
    // jump of 33, over 30, and fails the run; the same change 250 ms apart does not.
    if (!_diagnostic && now >= _handCooldownEndMs && _lastRawAtMs != 0 && now - _lastRawAtMs < kSuddenMoveWindowMs) {
      const double dYaw = std::abs(raw.yaw - _lastRawYaw);
      const double dPitch = std::abs(raw.pitch - _lastRawPitch);
      if (dYaw > kSuddenMoveDegrees || dPitch > kSuddenMoveDegrees) {
        ++teleportCount;
        console(QStringLiteral("[FaceLiveness] teleport #%1 (dYaw=%2 dPitch=%3) → fail")
                    .arg(teleportCount)
                    .arg(QString::number(dYaw, 'f', 1), QString::number(dPitch, 'f', 1)));
        active = false;
        return LivenessUpdateEvent::failedSuddenMove;
      }
    }
    _lastRawYaw = raw.yaw;
    _lastRawPitch = raw.pitch;
    _lastRawAtMs = now;
  }

  // The ratio under test is left out: closed eyes in a blink step would pull down the eye
  // baseline, and a smile would raise the mouth baseline. Outside the final pause a step exists
  // here, so reading it is valid.
  if (magnitude <= kSampleMagnitude && !inFinalPause)
    addRatios(now, frame.contours, step->type != LivenessStepType::blink, step->type != LivenessStepType::smile);
  // Both probabilities must be there, so the two eye windows grow together. The current frame is
  // already in the median that eyeCycle reads.
  if (frame.leftEyeOpenProbability && frame.rightEyeOpenProbability) {
    _leftEye.window.add(now, *frame.leftEyeOpenProbability);
    _rightEye.window.add(now, *frame.rightEyeOpenProbability);
  }
  if (frame.contours) _planarity.addSample(smoothed, *frame.contours);

  if (inFinalPause) {
    if (!finalPauseRule(now, frame, magnitude)) return LivenessUpdateEvent::none;
    finalPauseDurationMs = now - _finalPauseStartMs;
    done = true;
    active = false;
    challengeLog(QStringLiteral("final-pause: завершена за %1 мс — снимок").arg(finalPauseDurationMs));
    return LivenessUpdateEvent::completed;
  }

  bool stepDone = false;
  // When the face is turned too far, the blink and smile rules are not called at all, so their
  // progress stays as it was.
  const bool withinExpressionLimits =
      std::abs(smoothed.yaw) <= kExpressionAngleLimit && std::abs(smoothed.pitch) <= kExpressionAngleLimit;
  switch (step->type) {
    case LivenessStepType::turn: stepDone = turnRule(now, step->direction, smoothed); break;
    case LivenessStepType::blink: stepDone = withinExpressionLimits && blinkDetect(now, frame); break;
    case LivenessStepType::smile: stepDone = withinExpressionLimits && smileRule(frame); break;
    case LivenessStepType::handGesture: break;
  }
  return stepDone ? completeStep(now) : LivenessUpdateEvent::none;
}

// Goes through three stages over several frames: the centre is seen, the target is held, the face
// returns. The centre must come first, so a head already turned when the step begins does not
// pass.
bool FaceLivenessChallenge::turnRule(qint64 now, FaceDirection target, const FaceAngles& smoothed) {
  if (_awaitingReturn) return magnitudeOf(smoothed) <= kCentredMagnitude;
  const FaceDirection seen = classifyDirection(smoothed);
  if (!_seenCenter) {
    if (seen == FaceDirection::center) _seenCenter = true;
    return false;
  }
  if (!accepts(target, seen)) {
    // Leaving the accepted sectors restarts the hold; the centre need not be seen again.
    _holdStartMs = 0;
    return false;
  }
  if (_holdStartMs == 0) _holdStartMs = now;
  // A hold that starts at 1000 passes on the first frame from 1150 on.
  if (now - _holdStartMs < kTurnHoldMs) return false;
  // The last step needs no return, because the final pause asks for a centred pose itself.
  if (stepIndex == int(_steps.size()) - 1) return true;
  _awaitingReturn = true;
  _holdStartMs = 0;
  console(QStringLiteral("[FaceLiveness] turn(") + faceDirectionText(target) +
          QStringLiteral("): target reached, waiting for return to center"));
  return false;
}

bool FaceLivenessChallenge::gestureRule(qint64 now, HandGesture target, std::optional<HandGesture> gesture) {
  // No gesture also differs from the target, so one frame without it restarts the 500 ms hold.
  if (gesture != target) {
    _holdStartMs = 0;
    return false;
  }
  if (_holdStartMs == 0) _holdStartMs = now;
  return now - _holdStartMs > 499;
}

// Follows one eye through open, closed and open again, each stage needing two frames. O O C C O O
// returns true on the sixth frame. A value between the two limits changes neither count, which
// keeps a flickering reading from undoing progress.
bool FaceLivenessChallenge::eyeCycle(LivenessEyeTrack& eye, double probability) {
  const std::optional<double> median = eye.window.median();
  bool open = false, closed = false;
  // The limits follow the person's own median: 0.9 gives open from 0.72 and closed up to 0.495.
  // Without a usable median the fixed limits below apply.
  if (median && *median > 0) {
    open = probability >= 0.8 * *median;
    closed = probability <= 0.55 * *median;
  } else {
    open = probability >= 0.7;
    closed = probability <= 0.6;
  }
  if (open) {
    ++eye.openCount;
    eye.closedCount = 0;
    if (eye.openCount > 1) {
      if (eye.seenOpen && eye.seenClosed) return true;
      eye.seenOpen = true;
    }
  } else if (closed) {
    ++eye.closedCount;
    eye.openCount = 0;
    if (eye.closedCount > 1 && eye.seenOpen) eye.seenClosed = true;
  }
  return false;
}

bool FaceLivenessChallenge::blinkDetect(qint64 now, const LivenessFrame& frame) {
  Q_UNUSED(now);
  if (frame.leftEyeOpenProbability && frame.rightEyeOpenProbability) {
    // Both eyes are updated before the results are joined; calling them inside the || would skip
    // the right eye whenever the left had finished. Either eye completing is enough.
    const bool left = eyeCycle(_leftEye, *frame.leftEyeOpenProbability);
    const bool right = eyeCycle(_rightEye, *frame.rightEyeOpenProbability);
    challengeLog(QStringLiteral("blink(probs) L=") + QString::number(*frame.leftEyeOpenProbability, 'f', 2) +
                 QStringLiteral(" R=") + QString::number(*frame.rightEyeOpenProbability, 'f', 2) +
                 QStringLiteral(" baseL=") + fixed(_leftEye.window.median(), 2) + QStringLiteral(" baseR=") +
                 fixed(_rightEye.window.median(), 2) + QStringLiteral(" cycleL=") + flag(_leftEye.seenOpen) +
                 QLatin1Char('/') + flag(_leftEye.seenClosed) + QStringLiteral(" cycleR=") +
                 flag(_rightEye.seenOpen) + QLatin1Char('/') + flag(_rightEye.seenClosed));
    return left || right;
  }
  const std::optional<double> ratio = frame.contours ? earFromContours(*frame.contours) : std::nullopt;
  // Samples from this run come first, and the baseline passed to start is only the fallback. With
  // neither, no blink can be counted.
  std::optional<double> baseline = _earWindow.median();
  if (!baseline) baseline = _earBaseline;
  bool completed = false;
  if (ratio && baseline) {
    // One frame per stage is enough on this path. With a baseline of 0.30, open is from 0.24 and
    // closed up to 0.216, so 0.30, 0.20, 0.29 completes on the third frame.
    if (*ratio >= 0.8 * *baseline) {
      if (_blinkSeenOpen && _blinkSeenClosed) completed = true;
      _blinkSeenOpen = true;
    } else if (*ratio <= 0.72 * *baseline && _blinkSeenOpen) {
      _blinkSeenClosed = true;
    }
  }
  challengeLog(QStringLiteral("blink(macOS) ear=") + fixed(ratio, 4) + QStringLiteral(" baseline=") + fixed(baseline, 4) +
               QStringLiteral(" openThr=") + threshold(baseline, 0.8) + QStringLiteral(" closedThr=") +
               threshold(baseline, 0.72) + QStringLiteral(" samples=") + QString::number(_earWindow.count()) +
               QStringLiteral(" seenOpen=") + flag(_blinkSeenOpen) + QStringLiteral(" seenClosed=") +
               flag(_blinkSeenClosed));
  return completed;
}

// A smiling probability decides alone and leaves the out values untouched. Otherwise the ratio is
// compared with its baseline: at 0.50, smiling starts at 0.54 and neutral ends at 0.515. The gap
// between them stays undecided, so small changes don't flip the state.
FaceLivenessChallenge::Mouth FaceLivenessChallenge::mouthState(const LivenessFrame& frame,
                                                               std::optional<double>* ratioOut,
                                                               std::optional<double>* baselineOut) const {
  if (frame.smilingProbability) {
    if (*frame.smilingProbability >= 0.8) return Mouth::smiling;
    if (*frame.smilingProbability <= 0.3) return Mouth::neutral;
    return Mouth::undecided;
  }
  const std::optional<double> ratio = frame.contours ? mouthRatioFromContours(*frame.contours) : std::nullopt;
  std::optional<double> baseline = _mouthWindow.median();
  if (!baseline) baseline = _mouthBaseline;
  if (ratioOut) *ratioOut = ratio;
  if (baselineOut) *baselineOut = baseline;
  if (!ratio || !baseline || *baseline <= 0) return Mouth::undecided;
  if (*ratio >= 1.08 * *baseline) return Mouth::smiling;
  if (*ratio <= 1.03 * *baseline) return Mouth::neutral;
  return Mouth::undecided;
}

bool FaceLivenessChallenge::smileRule(const LivenessFrame& frame) {
  std::optional<double> ratio, baseline;
  const Mouth mouth = mouthState(frame, &ratio, &baseline);
  bool completed = false;
  if (mouth == Mouth::neutral) _smileSeenNeutral = true;
  // A neutral mouth must have been seen earlier in the step, so someone who smiles from the start
  // has to relax first.
  if (mouth == Mouth::smiling && _smileSeenNeutral) completed = true;
  if (!frame.smilingProbability) {
    challengeLog(QStringLiteral("smile(macOS) ratio=") + fixed(ratio, 4) + QStringLiteral(" baseline=") +
                 fixed(baseline, 4) + QStringLiteral(" widenThr=") + threshold(baseline, 1.08) +
                 QStringLiteral(" neutralThr=") + threshold(baseline, 1.03) + QStringLiteral(" samples=") +
                 QString::number(_mouthWindow.count()) + QStringLiteral(" seenNeutral=") + flag(_smileSeenNeutral) +
                 QStringLiteral(" lipPts=") + QString::number(frame.contours ? frame.contours->upperLipTop.size() : 0) +
                 QStringLiteral(" ovalPts=") + QString::number(frame.contours ? frame.contours->faceOval.size() : 0));
  }
  return completed;
}

// Passes in order: a clean face, a neutral mouth after a smile, a centred pose held for 400 ms,
// then 900 ms more. With the hold starting at 0, the pose settles at 400 and the pause can end
// from 1300, later if a blink is still due.
bool FaceLivenessChallenge::finalPauseRule(qint64 now, const LivenessFrame& frame, double magnitude) {
  // Stands before the clean-face check, so a blink still counts on a frame that fails it.
  if (_useFinalBlink && finalPauseSettled && now - _finalPauseSettledAtMs > 899 && !_finalBlinkDone) {
    if (blinkDetect(now, frame)) {
      _finalBlinkDone = true;
      challengeLog(QStringLiteral("final-pause blink-gate: моргание засчитано"));
    }
  }
  if (!frame.faceClean) {
    _holdStartMs = 0;
    return false;
  }
  if (!_neutralMouthSeen) {
    // Undecided is not enough here: only a clearly neutral mouth lets the pause go on, and after
    // that it is not asked again.
    if (mouthState(frame) != Mouth::neutral) {
      _holdStartMs = 0;
      return false;
    }
    _neutralMouthSeen = true;
    challengeLog(QStringLiteral("final-pause: рот вернулся к нейтральному"));
  }
  if (!finalPauseSettled) {
    if (magnitude <= kCentredMagnitude) {
      if (_holdStartMs == 0) _holdStartMs = now;
      if (now - _holdStartMs > 399) {
        // Once settled it stays settled: a later unclean frame or head movement delays the end but
        // does not restart this hold.
        finalPauseSettled = true;
        _finalPauseSettledAtMs = now;
      }
    } else {
      _holdStartMs = 0;
    }
    return false;
  }
  // The pose limit is looser than for settling, 18 instead of 10, so a slight drift does not hold
  // up the end.
  return now - _finalPauseSettledAtMs > 899 && (!_useFinalBlink || _finalBlinkDone) && magnitude <= kSampleMagnitude;
}

// Clears the progress of the step just left, whether it was passed or skipped, so nothing carries
// over to the next step of the same type.
void FaceLivenessChallenge::advance(qint64 now) {
  ++stepIndex;
  _stepStartMs = now;
  _holdStartMs = 0;
  _seenCenter = false;
  _awaitingReturn = false;
  _blinkSeenOpen = _blinkSeenClosed = false;
  _leftEye.resetCycle();
  _rightEye.resetCycle();
  _smileSeenNeutral = false;
  // Movement between steps is allowed, so the first frame of the next step has nothing to be
  // compared with.
  _lastRawAtMs = 0;
}

LivenessUpdateEvent FaceLivenessChallenge::completeStep(qint64 now) {
  // Copied, and the elapsed time taken, before advance moves the index and restarts the step
  // clock.
  const LivenessStep step = _steps[size_t(stepIndex)];
  const qint64 elapsed = now - _stepStartMs;
  _stats.push_back(LivenessStepStat{step, elapsed, true});
  console(QStringLiteral("[FaceLiveness] step done: %1 (%2 ms)").arg(step.text()).arg(elapsed));
  const bool wasHand = step.type == LivenessStepType::handGesture;
  advance(now);
  // Holds off the sudden-move check for 2 seconds, during which a lowered hand may still disturb
  // the face angles.
  if (wasHand) _handCooldownEndMs = now + kHandCooldownMs;
  if (stepIndex < int(_steps.size())) {
    recentering = true;
    _recenterStartMs = now;
    recenterAfterHand = wasHand;
  } else if (_diagnostic) {
    done = true;
    active = false;
    return LivenessUpdateEvent::completed;
  } else {
    // The last step still reports stepCompleted; completed follows from a later update, when the
    // final pause has passed.
    enterFinalPause(now, step);
  }
  return LivenessUpdateEvent::stepCompleted;
}

void FaceLivenessChallenge::enterFinalPause(qint64 now, const LivenessStep& lastStep) {
  inFinalPause = true;
  _finalPauseStartMs = now;
  // The pause gets its own time limit, counted from here.
  _stepStartMs = now;
  _holdStartMs = 0;
  finalPauseSettled = false;
  _finalPauseSettledAtMs = 0;
  _finalBlinkDone = false;
  // The pause may ask for a blink of its own, so one already done in a blink step must not count
  // towards it.
  _blinkSeenOpen = _blinkSeenClosed = false;
  _leftEye.resetCycle();
  _rightEye.resetCycle();
  const bool afterSmile = lastStep.type == LivenessStepType::smile;
  _neutralMouthSeen = !afterSmile;
  challengeLog(QStringLiteral("final-pause: start (afterStep=%1, neutralMouth=%2, blinkGate=%3)")
                   .arg(lastStep.text(), flag(afterSmile), flag(_useFinalBlink)));
}

}  // namespace app
