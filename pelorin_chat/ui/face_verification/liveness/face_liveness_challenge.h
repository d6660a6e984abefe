#pragma once
// The active liveness check of face sign-in: a short random sequence of steps
// (one head turn, perhaps a smile, one hand gesture), watched frame by frame,
// ending in a final pause in which the user looks straight ahead for the
// photo. Pure logic: time through Clock, randomness through the generator it
// is given, lines to the console and the challenge log through its outputs.
// The screen starts it when calibration ends and feeds it every face and hand
// frame; in diagnostic mode chosen steps run in order without time limit for
// the whole, and a step that times out is skipped instead of failing.

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/face_verification/face_detection_result.h"
#include "ui/face_verification/liveness/face_trackers.h"
#include "ui/face_verification/liveness/liveness_types.h"
#include "ui/face_verification/liveness/sample_window.h"

class QRandomGenerator;

namespace app {

class Clock;

struct LivenessStartOptions {
  bool diagnostic = false;
  // Diagnostics only: how often a single chosen step runs, and the chosen
  // steps' text forms (none or empty: the whole pool).
  int repeats = 1;
  std::optional<QSet<QString>> diagnosticSteps;
  // Means of the ratios collected while calibrating, none without any.
  std::optional<double> earBaseline;
  std::optional<double> mouthBaseline;
  // Outside diagnostics: a turn and one more step.
  bool shortChallenge = false;

  // The diagnostic switches as the tester set them (DebugFlags).
  static LivenessStartOptions fromDebugFlags();
};

// One frame. Face frames give the angles, probabilities, contours and
// whether the face is clean (fully visible, no hand over it); hand frames
// give only the gesture and whether a hand is in the frame.
struct LivenessFrame {
  std::optional<FaceAngles> smoothed;
  std::optional<FaceAngles> rawCalibrated;
  std::optional<double> leftEyeOpenProbability;
  std::optional<double> rightEyeOpenProbability;
  std::optional<double> smilingProbability;
  const FaceContourData* contours = nullptr;
  bool faceClean = true;
  std::optional<HandGesture> handGesture;
  std::optional<bool> handInFrame;
};

// Where the challenge writes: console lines and challenge-log entries. The
// defaults are the debug console and face_dir_log's challenge log.
struct LivenessOutputs {
  std::function<void(const QString&)> console;
  std::function<void(const QString&)> challengeLog;
};

class FaceLivenessChallenge {
 public:
  static constexpr qint64 kStepTimeoutMs = 6000;
  static constexpr qint64 kHandStepTimeoutMs = 8000;
  static constexpr qint64 kFinalPauseTimeoutMs = 10000;
  static constexpr qint64 kChallengeTimeoutMs = 30000;

  // A null generator means the program's (unseeded) one.
  FaceLivenessChallenge(Clock& clock, bool useFinalBlink, QRandomGenerator* random = nullptr,
                        LivenessOutputs outputs = {});

  void start(const LivenessStartOptions& options);
  LivenessUpdateEvent update(const LivenessFrame& frame);
  void reset();
  // During a hand step the screen gives the face frames' ratios here.
  void feedBaselines(const FaceContourData& contours);

  const std::vector<LivenessStep>& steps() const { return _steps; }
  const std::vector<LivenessStepStat>& stepStats() const { return _stats; }
  std::optional<LivenessStep> currentStep() const;
  bool isHandStep() const;
  bool turnReturnPending() const;
  std::optional<FaceDirection> targetDirection() const;
  bool finalBlinkPending() const;
  bool finalPauseNeedsNeutralMouth() const;
  bool faceWatchdogsPaused() const;
  // The time bar: what is left of the step (and, outside diagnostics, of the
  // whole challenge); none when inactive, before the first step or re-centring.
  std::optional<double> stepTimeLeftFraction() const;
  PlanarityResult planarity() const { return _planarity.evaluate(); }

  static std::optional<double> earFromContours(const FaceContourData& contours);
  static std::optional<double> mouthRatioFromContours(const FaceContourData& contours);
  static bool poseLooksStraight(const FaceAngles& angles);
  static std::vector<LivenessStep> diagnosticStepPool();
  // Below magnitude 14 the centre, else one of the eight 45° sectors.
  static FaceDirection classifyDirection(const FaceAngles& angles);

  // Read by the screens.
  int stepIndex = 0;
  bool active = false;
  bool done = false;
  bool inFinalPause = false;
  bool finalPauseSettled = false;
  qint64 finalPauseDurationMs = -1;
  bool recentering = false;
  bool recenterAfterHand = false;
  int diagnosticRepeats = 1;
  int teleportCount = 0;

 private:
  enum class Mouth { undecided, smiling, neutral };

  qint64 nowMs() const;
  qint64 currentTimeoutMs() const;
  std::vector<LivenessStep> buildSteps(const LivenessStartOptions& options);
  void addRatios(qint64 now, const FaceContourData* contours, bool ear, bool mouth);
  bool turnRule(qint64 now, FaceDirection target, const FaceAngles& smoothed);
  bool gestureRule(qint64 now, HandGesture target, std::optional<HandGesture> gesture);
  bool blinkDetect(qint64 now, const LivenessFrame& frame);
  bool eyeCycle(LivenessEyeTrack& eye, double probability);
  bool smileRule(const LivenessFrame& frame);
  Mouth mouthState(const LivenessFrame& frame, std::optional<double>* ratio = nullptr,
                   std::optional<double>* baseline = nullptr) const;
  bool finalPauseRule(qint64 now, const LivenessFrame& frame, double magnitude);
  LivenessUpdateEvent completeStep(qint64 now);
  void advance(qint64 now);
  void enterFinalPause(qint64 now, const LivenessStep& lastStep);
  void console(const QString& line) const;
  void challengeLog(const QString& line) const;

  Clock& _clock;
  bool _useFinalBlink;
  QRandomGenerator* _random;
  LivenessOutputs _outputs;

  std::vector<LivenessStep> _steps;
  qint64 _challengeStartMs = 0;
  qint64 _stepStartMs = 0;
  qint64 _holdStartMs = 0;  // shared by the turn, the gesture and the final pause; 0: none

  bool _seenCenter = false;
  bool _awaitingReturn = false;
  bool _blinkSeenOpen = false;
  bool _blinkSeenClosed = false;
  LivenessEyeTrack _leftEye;
  LivenessEyeTrack _rightEye;
  bool _smileSeenNeutral = false;

  qint64 _finalPauseStartMs = 0;
  qint64 _finalPauseSettledAtMs = 0;
  bool _finalBlinkDone = false;
  bool _neutralMouthSeen = true;

  qint64 _recenterStartMs = 0;
  bool _handInFrame = false;

  std::optional<double> _earBaseline;
  std::optional<double> _mouthBaseline;
  LivenessSampleWindow _earWindow;
  LivenessSampleWindow _mouthWindow;

  double _lastRawYaw = 0;
  double _lastRawPitch = 0;
  qint64 _lastRawAtMs = 0;  // 0: no sample
  qint64 _handCooldownEndMs = 0;

  bool _diagnostic = false;
  int _lastLoggedDiagnosticStep = -1;

  std::vector<LivenessStepStat> _stats;
  FacePlanarityEstimator _planarity;
};

}  // namespace app
