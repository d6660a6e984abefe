#pragma once
// The face mode of the face verification screen: the camera and liveness side
// of its state. It reads the face provider's meta flags, asks for camera
// consent, starts the host's face camera (one start at a time), handles every
// detection event (oval geometry, calibration, the liveness challenge and its
// trackers, hand events, identity by embedding, the optional host models),
// interrupts an attempt with the interrupted sheet, runs the legacy
// full-circle mode, and hands over to the capture once the liveness part is
// done. No widgets: the view (face_mode_view.h) observes changed() and draws
// from the getters, and the program's sheets come in through FaceModeServices.
// UI thread only; time only through Clock.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "auth/sign_in_api.h"
#include "ui/camera_capture/camera_consent.h"
#include "ui/face_verification/face_camera_records.h"
#include "ui/face_verification/face_mode/face_overlay_painter.h"
#include "ui/face_verification/liveness/face_liveness_challenge.h"
#include "ui/face_verification/liveness/face_trackers.h"
#include "ui/face_verification/liveness/step_feedback.h"

class QRandomGenerator;

namespace engine {
class BinaryMessenger;
}

namespace app {

class Clock;
class PreferenceStore;
class ShutterSound;
class WindowsFaceCamera;

enum class FaceScreenState { camera, error, processing, done };
enum class LivenessInterruptReason { timeout, suddenMove, faceLost, outOfFrame, faceChanged };

// What the interrupted sheet shows, kept from the challenge before its reset.
struct FaceInterruption {
  LivenessInterruptReason reason = LivenessInterruptReason::timeout;
  std::vector<LivenessStep> doneSteps;
  std::optional<LivenessStep> currentStep;
  bool finalPauseWasActive = false;
};

// Where the liveness part hands over to the capture and submission.
enum class FaceHandOver { challengeCompleted, diagnosticCompleted, legacyCalibrated, legacyFullCircle };

struct FaceModeParams {
  // The face provider's "Meta" items; none when the provider list failed or has no face provider.
  std::optional<QList<SignInNameAndValue>> meta;
  bool dryRun = false;
};

struct FaceModeServices {
  Clock* clock = nullptr;                        // required
  engine::BinaryMessenger* messenger = nullptr;  // the host's channels; null: no camera starts
  PreferenceStore* preferences = nullptr;        // the remembered camera; null: none
  std::function<WindowsPermissionState()> cameraConsent;  // null: windowsConsentStatus("webcam")
  // The camera-permission sheet that stays open while the user acts; completes when it closes.
  std::function<QCoro::Task<>()> showPermissionSheet;
  std::function<void()> closePermissionSheet;
  // The interrupted sheet; completes when it closes.
  std::function<QCoro::Task<>(FaceInterruption)> showInterruptedSheet;
  std::function<void(FaceHandOver)> handOver;
  // After every camera start: whether the camera runs (the capture creates its task then).
  std::function<void(bool started)> cameraStarted;
  std::function<void(const QString&)> print;         // null: the debug console
  std::function<void(const QString&)> challengeLog;  // null: face_dir_log
  std::function<void(const QString&)> faceDirLog;    // null: face_dir_log
  std::function<void(const QString&)> faceAppLog;    // null: the app log, label face
  ShutterSound* sound = nullptr;
  std::function<void(HapticImpulse)> impulse;  // null: none (the desktop)
  QRandomGenerator* random = nullptr;
  // The no-stream notice's button: copy the running camera's host log; null: nothing.
  std::function<void()> copyCameraLog;
  // The camera label's tap (the camera picker) and the error view's two
  // buttons (retry, the camera permission dialog); null: nothing.
  std::function<void()> pickCamera;
  std::function<void()> retryFromError;
  std::function<void()> openCameraSettings;
  // The filter button of diagnostic runs, and whether a stored selection leaves steps out.
  std::function<void()> openDiagnosticFilter;
  std::function<bool()> diagnosticFilterActive;
  // Reads the diagnostic switches (tests replace it); null: DebugFlags.
  std::function<bool()> livenessDiagnosticSwitch;
};

class FaceModeState : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kFaceMissingMs = 700;
  static constexpr qint64 kCaptureBudgetMs = 9000;

  FaceModeState(FaceModeParams params, FaceModeServices services, QObject* parent = nullptr);
  ~FaceModeState() override;

  // Start-up: logs, sounds, wake and orientation lock, then camera access (not awaited).
  void initState();
  // The application came to the foreground again.
  void onResumed();
  // Stops everything; the destructor does it too. Only the first call acts.
  void dispose();
  // The screen's switch to another mode: waits for a pending camera start,
  // stops the camera (awaited), then disposes the state.
  QCoro::Task<> teardownCamera();
  // The error screen's retry and the flow restart.
  QCoro::Task<> initCamera();
  void resetState();
  // The body's size at the last layout.
  void setLayoutSize(QSizeF size);

  // Meta flags.
  std::optional<QString> metaValue(const QString& name) const;
  bool metaFlag(const QString& name) const;
  bool diagnosticChallenge() const { return _diagnosticChallenge; }
  bool useChallenge() const { return _useChallenge; }
  bool shortChallenge() const { return _shortChallenge; }
  bool useFinalBlink() const { return _useFinalBlink; }
  bool useFinalFlash() const { return _useFinalFlash; }
  bool showFaceContourDots() const { return _showFaceContourDots; }
  bool showCalibrationContour() const { return _showCalibrationContour; }
  QString wakelockTag() const { return _wakelockTag; }

  // What the view reads.
  FaceScreenState state() const { return _state; }
  std::optional<QString> errorMessage() const { return _errorMessage; }
  const std::optional<WinCameraInfo>& cameraInfo() const { return _cameraInfo; }
  bool noStream() const { return _noStream; }
  bool streamSeen() const { return _streamSeen; }
  bool cameraStarting() const { return _cameraStarting; }
  bool sheetOpen() const { return _sheetOpen; }
  bool permissionDialogOpen() const { return _permissionDialogOpen; }
  OvalBorderState ovalState() const { return _ovalState; }
  bool livenessDone() const { return _livenessDone; }
  bool photoTaken() const { return _photoTaken; }
  int interruptCount() const { return _interruptCount; }
  bool handOverFace() const { return _handOverFace; }
  bool faceFullyVisible() const { return _faceFullyVisible; }
  bool identityAvailable() const { return _identityAvailable; }
  qint64 captureStartMs() const { return _captureStartMs; }
  const std::optional<FaceContourData>& liveContours() const { return _liveContours; }
  const std::optional<FaceContourData>& calibrationContours() const { return _calibrationContours; }
  const QSet<FaceDirection>& matchedDirections() const { return _matchedDirections; }
  std::optional<FaceDirection> flashDirection() const { return _flashDirection; }
  int cameraCount() const { return _cameraCount; }
  std::optional<QString> cameraName() const { return _cameraName; }
  const FaceLivenessChallenge& challenge() const { return _challenge; }
  FaceLivenessChallenge& challenge() { return _challenge; }
  const FaceCalibration& calibration() const { return _calibration; }
  WindowsFaceCamera* camera() const { return _camera.get(); }
  const FaceModeServices& services() const { return _services; }
  Clock& clock() const { return _clock; }
  // The optional models last switched on the host (eye, emotion, hand).
  std::optional<std::array<bool, 3>> sentModels() const;
  QSizeF viewSize() const;
  QRectF displayRect() const;

  bool isHandStepActive() const;
  bool isFinalPauseActive() const;
  bool visibilityWarning() const;
  // What the time arc shows: the step's time, else the capture's; none before calibration.
  std::optional<double> timeLeft() const;
  std::optional<double> captureTimeLeftFraction() const;
  // The capture's marks (19.111 sets them).
  void setPhoto(QByteArray bytes);
  void setScreenState(FaceScreenState state);
  // The final identity check: the next embedding's similarity goes to the callback (none on a reset).
  void setIdentityProbe(std::function<void(std::optional<double>)> probe);

  // One detection event (what the detection subscription calls).
  void handleDetectionResult(const FaceDetectionResult& event);

 signals:
  // Rebuild the view.
  void changed();
  // The state reset ran (the capture drops its send report).
  void stateReset();
  // Restart the step flash from its start.
  void stepFlash();
  // A camera start ended (started or failed).
  void cameraStartFinished();

 private:
  // The capture and submission is the back half of this state.
  friend class FaceCaptureFlow;

  qint64 nowMs() const;
  void print(const QString& line) const;
  void challengeLog(const QString& line) const;
  void faceAppLog(const QString& line) const;
  void rebuild() { emit changed(); }

  void logDiagEnvHeader();
  QCoro::Task<> requestCameraAccess();
  QCoro::Task<> initCameraSteps(QPointer<FaceModeState> self);
  void onNoStream(bool value);

  void handleChallengeFrame(const FaceDetectionResult& event, FaceDirection direction, const FaceAngles& smoothed);
  void handleHandResult(const std::optional<QList<QPointF>>& points);
  void applyChallengeEvent(LivenessUpdateEvent event);
  void calibrationPhase(const FaceDetectionResult& event, const FaceAngles& angles, bool* stop);
  void startChallenge();
  bool identityStep(const QList<double>& embedding);
  void requestEmbedding();
  void syncActiveModels();
  void failChallenge(LivenessInterruptReason reason);
  QCoro::Task<> showInterruption(FaceInterruption interruption);
  void onChallengeCompleted();
  void circlePhase(FaceDirection direction, const FaceAngles& raw, const FaceAngles& smoothed,
                   const FaceDetectionResult& event, bool inOval);
  void onFullCircle();
  void resetCalibrationIfNeeded();
  void stepLogLine(const FaceDetectionResult& event, const FaceAngles& smoothed);
  void eventLogLine(LivenessUpdateEvent event);

  FaceModeParams _params;
  FaceModeServices _services;
  Clock& _clock;

  bool _diagnosticChallenge = false;
  bool _useChallenge = true;
  bool _shortChallenge = false;
  bool _useFinalBlink = true;
  bool _useFinalFlash = true;
  bool _showFaceContourDots = false;
  bool _showCalibrationContour = false;
  QString _wakelockTag;

  // camera
  std::shared_ptr<WindowsFaceCamera> _camera;
  std::optional<WinCameraInfo> _cameraInfo;
  QMetaObject::Connection _detectionSub, _noStreamSub;
  bool _noStream = false;
  bool _streamSeen = false;
  std::optional<QString> _cameraName;
  int _cameraCount = 0;
  std::optional<bool> _sentEye, _sentEmotion, _sentHand;
  bool _cameraStarting = false;
  bool _disposed = false;
  bool _initialized = false;
  bool _permissionDialogOpen = false;
  std::optional<QSizeF> _layoutSize;

  // flow
  FaceScreenState _state = FaceScreenState::camera;
  std::optional<QString> _errorMessage;
  bool _sheetOpen = false;
  OvalBorderState _ovalState = OvalBorderState::noFace;
  bool _livenessDone = false;
  bool _photoTaken = false;
  std::optional<QByteArray> _photoBytes;
  qint64 _captureStartMs = 0;
  int _interruptCount = 0;

  // trackers
  FaceCalibration _calibration;
  FaceDirectionDetector _directionDetector;
  FaceLivenessChallenge _challenge;
  FaceIdentityTracker _identity;
  bool _identityAvailable = true;
  std::function<void(std::optional<double>)> _identityProbe;
  bool _identityRecheckPending = false;
  FacePlanarityEstimator _planarity;
  QList<double> _earSamples, _mouthSamples;

  // per frame
  std::optional<QRectF> _lastFaceBox;
  bool _handOverFace = false;
  bool _faceFullyVisible = true;
  qint64 _faceMissingSinceMs = 0;
  bool _lastTurnReturnPending = false;
  bool _lastFinalStraight = false;
  std::optional<FaceContourData> _liveContours, _calibrationContours;
  int _frameCounter = 0;
  int _challengeFrameCounter = 0;
  int _lastCalibResetCount = 0;

  // timings
  qint64 _firstFrameMs = 0, _calibrationStartMs = 0, _calibrationDurationMs = 0, _calibratedAtMs = 0;

  // legacy
  QSet<FaceDirection> _matchedDirections;
  bool _circleStarted = false;
  qint64 _circleStartMs = 0;
  std::optional<FaceDirection> _lastDirection;
  qint64 _lastDirectionSinceMs = 0;
  std::optional<FaceDirection> _flashDirection;
  ScopedTimer _flashTimer;
  ScopedTimer _finishTimer;

  StepFeedback _feedback;
};

}  // namespace app
