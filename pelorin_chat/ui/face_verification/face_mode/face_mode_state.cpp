/*
 * Drives one face check from camera consent to the hand-over of a finished attempt. Detection
 * events from the camera enter handleDetectionResult, which runs hand, oval and identity checks
 * and then calibration, the step challenge or the older circle of head directions. Challenge
 * events end in failChallenge, which resets the attempt and opens a sheet, or in
 * onChallengeCompleted, which hands over to the capture part. The calibration, _livenessDone and
 * _sheetOpen decide which branches a frame may take, and a zero in a millisecond stamp means "not
 * started". initState starts the work once; dispose ends it once, and coroutines test a guarded
 * self pointer after waits because the screen may be gone by then.
 */
#include "ui/face_verification/face_mode/face_mode_state.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSysInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <numeric>
#include <qcorosignal.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/file_helpers.h"
#include "config/debug_flags.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_wakelock.h"
#include "ui/face_verification/liveness/face_dir_log.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/face_verification/windows_face_camera.h"

namespace app {

namespace {

// The first entry with the name decides, in lower case. Missing meta, a missing name and an entry
// without a value give none, which callers compare with a literal to get their default.
std::optional<QString> metaValueOf(const std::optional<QList<SignInNameAndValue>>& meta, const QString& name) {
  if (!meta) return std::nullopt;
  for (const SignInNameAndValue& item : *meta) {
    if (item.name == name) return item.value ? std::optional<QString>(item.value->toLower()) : std::nullopt;
  }
  return std::nullopt;
}

// Unlike metaValueOf, this looks past a first entry that does not match: for a name listed as
// "false" and then "true", metaValueOf gives "false" and this gives true.
bool metaFlagOf(const std::optional<QList<SignInNameAndValue>>& meta, const QString& name) {
  if (!meta) return false;
  for (const SignInNameAndValue& item : *meta) {
    if (item.name == name && item.value && item.value->toLower() == u"true") return true;
  }
  return false;
}

// A diagnostic run needs both a dry run and the switch, so the switch alone has no effect on a
// real sign-in. The service's switch, when set, replaces the debug flag.
bool diagnosticOf(const FaceModeParams& params, const FaceModeServices& services) {
  const bool on = services.livenessDiagnosticSwitch ? services.livenessDiagnosticSwitch()
                                                    : DebugFlags::livenessDiagnostic.value();
  return params.dryRun && on;
}

// No samples give none instead of a division by zero, so the challenge is told that it has no
// baseline.
std::optional<double> mean(const QList<double>& values) {
  if (values.isEmpty()) return std::nullopt;
  return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Keeps a sliding window of 60 values: the 61st pushes out the oldest. Frames without a
// measurement leave the window as it is.
void appendSample(QList<double>& list, std::optional<double> value) {
  if (!value) return;
  if (list.size() >= 60) list.removeFirst();
  list.append(*value);
}

QString fixed(std::optional<double> value, int decimals) {
  return value ? QString::number(*value, 'f', decimals) : QStringLiteral("null");
}

QString stepParam(const std::optional<LivenessStep>& step) {
  if (!step) return {};
  if (step->type == LivenessStepType::turn) return u'(' + faceDirectionName(step->direction) + u')';
  if (step->type == LivenessStepType::handGesture) return u'(' + handGestureName(step->gesture) + u')';
  return {};
}

// Stops a camera client that no screen holds any more, then lets it go.
QCoro::Task<> stopAndDispose(std::shared_ptr<WindowsFaceCamera> camera) {
  // The pointer taken by value lives in the coroutine's frame and keeps the client alive during
  // the wait. Nothing here touches the screen, so this may finish after the screen is destroyed.
  QCoro::Task<> stopping = camera->stop();
  co_await std::move(stopping);
  camera->dispose();
}

}  // namespace

// The services must bring a clock, which is dereferenced here. C++ initialises members in
// declaration order, so _params and _services must be declared ahead of the members derived from
// them. Without meta the challenge, the final blink and the final flash are on, because an absent
// value differs from "legacy" and "false", while the short challenge and the two contour options
// are off. A diagnostic run uses the challenge even if the meta says "legacy".
FaceModeState::FaceModeState(FaceModeParams params, FaceModeServices services, QObject* parent)
    : QObject(parent),
      _params(std::move(params)),
      _services(std::move(services)),
      _clock(*_services.clock),
      _diagnosticChallenge(diagnosticOf(_params, _services)),
      _useChallenge(_diagnosticChallenge || metaValueOf(_params.meta, u"face-liveness"_qs) != u"legacy"_qs),
      _shortChallenge(metaFlagOf(_params.meta, u"face-liveness-short"_qs)),
      _useFinalBlink(metaValueOf(_params.meta, u"use-final-blink"_qs) != u"false"_qs),
      _useFinalFlash(metaValueOf(_params.meta, u"use-final-flash"_qs) != u"false"_qs),
      _showFaceContourDots(metaFlagOf(_params.meta, u"show-face-contour-dots"_qs)),
      _showCalibrationContour(metaFlagOf(_params.meta, u"show-calibration-contour"_qs)),
      _wakelockTag(u"face-"_qs + QString::number(quintptr(this))),
      _calibration(_clock),
      _directionDetector(_calibration),
      _challenge(_clock, _useFinalBlink, _services.random,
                 LivenessOutputs{_services.print, _services.challengeLog}),
      _flashTimer(_clock),
      _finishTimer(_clock),
      _feedback(_clock, _services.sound, StepFeedback::Hooks{_services.impulse, [this] { emit stepFlash(); }}) {}

FaceModeState::~FaceModeState() { dispose(); }

std::optional<QString> FaceModeState::metaValue(const QString& name) const { return metaValueOf(_params.meta, name); }
bool FaceModeState::metaFlag(const QString& name) const { return metaFlagOf(_params.meta, name); }

// Rounds down for negative times too, where C++ division would round towards zero: -1 µs gives -1
// ms, -1000 gives -1 and -1001 gives -2. Steps across zero thus keep an even length.
qint64 FaceModeState::nowMs() const {
  const qint64 micros = _clock.nowMicros();
  return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

// A sink from the services replaces the default output and is not an addition to it. challengeLog
// and faceAppLog follow the same rule.
void FaceModeState::print(const QString& line) const {
  if (_services.print) _services.print(line);
  else printConsoleLine(line);
}

void FaceModeState::challengeLog(const QString& line) const {
  if (_services.challengeLog) _services.challengeLog(line);
  else face_dir_log::challengeLog(line);
}

void FaceModeState::faceAppLog(const QString& line) const {
  if (_services.faceAppLog) _services.faceAppLog(line);
  else appLog(LogLabel::face, line);
}

// ---- start-up, camera access, camera start --------------------------------

void FaceModeState::initState() {
  // Runs once, and not at all after dispose, so a late call cannot take the wakelock or the
  // orientation lock again with nobody left to release them.
  if (_initialized || _disposed) return;
  _initialized = true;
  if (_services.faceDirLog) _services.faceDirLog(u"================ SESSION: enter face screen ================"_qs);
  else face_dir_log::faceDirSession();
  if (_diagnosticChallenge) {
    // The log file is cleared just when it is the sink in use; with an injected log the file stays
    // untouched.
    if (!_services.challengeLog) face_dir_log::clearChallengeLog();
    logDiagEnvHeader();
  }
  // Sounds, camera access and the wakelock are started without waiting, so a slow one does not
  // delay the others.
  if (_services.sound) fireAndForget(_services.sound->preload(), u"FaceVerification/preloadSounds"_qs);
  fireAndForget(requestCameraAccess(), u"FaceVerification/requestCameraAccess"_qs);
  kit::OrientationLock::lockPortraitForFaceCapture();
  fireAndForget(CallWakelock::acquire(_wakelockTag), u"FaceVerification/wakelock"_qs);
}

// The diagnostic log's environment lines: the system, the face provider's meta, the program's version.
void FaceModeState::logDiagEnvHeader() {
  challengeLog(u"env: OS="_qs + QSysInfo::productType() + u' ' + QSysInfo::kernelVersion());
  if (!_params.meta) {
    challengeLog(u"env: face-meta: нет (провайдеры не загрузились — дефолты)"_qs);
  } else {
    QStringList items;
    for (const SignInNameAndValue& item : *_params.meta) {
      items.append(item.name.value_or(QString()) + u'=' + item.value.value_or(QString()));
    }
    challengeLog(u"env: face-meta=["_qs + items.join(u", "_qs) + u']');
  }
  challengeLog(u"env: app="_qs + QCoreApplication::applicationVersion());
}

QCoro::Task<> FaceModeState::requestCameraAccess() {
  QPointer<FaceModeState> self(this);
  // The 0 ms wait goes through the clock and puts the consent check behind it, apart from the work
  // of initState.
  Clock::SleepAwaiter turn = _clock.sleep(std::chrono::milliseconds(0));
  co_await turn;
  // The guarded pointer must be tested first: if the object was destroyed during the wait, reading
  // _disposed would touch freed memory.
  if (!self || _disposed) co_return;
  const auto consent = [this] {
    return _services.cameraConsent ? _services.cameraConsent() : windowsConsentStatus(u"webcam"_qs);
  };
  // Any state other than denied counts as permission. While the sheet is open the flag tells
  // onResumed to close it and not to start the camera itself. Consent is read again afterwards,
  // since the user may have changed it in the meantime; if it is still denied, the error view
  // follows, from which onResumed can recover.
  if (consent() == WindowsPermissionState::denied) {
    _permissionDialogOpen = true;
    if (_services.showPermissionSheet) {
      QCoro::Task<> sheet = _services.showPermissionSheet();
      co_await std::move(sheet);
    }
    if (!self || _disposed) co_return;
    _permissionDialogOpen = false;
    if (consent() == WindowsPermissionState::denied) {
      _state = FaceScreenState::error;
      _errorMessage = textsFor(this).faceNoCameraFound();
      rebuild();
      co_return;
    }
  }
  _state = FaceScreenState::camera;
  QCoro::Task<> starting = initCamera();
  co_await std::move(starting);
}

// One start runs at a time; a call during a start returns at once and does not queue another.
QCoro::Task<> FaceModeState::initCamera() {
  if (_cameraStarting || _disposed) co_return;
  QPointer<FaceModeState> self(this);
  _cameraStarting = true;
  QCoro::Task<> steps = initCameraSteps(self);
  co_await std::move(steps);
  // Tests the pointer but not _disposed: a disposed screen that still exists must clear the flag
  // and emit as well, or a teardownCamera waiting for the signal would not go on.
  if (!self) co_return;
  _cameraStarting = false;
  emit cameraStartFinished();
}

QCoro::Task<> FaceModeState::initCameraSteps(QPointer<FaceModeState> self) {
  // The steps that may fail; what they created is held here, so a start that
  // outlives the screen can still stop its camera.
  std::shared_ptr<WindowsFaceCamera> created;
  try {
    // The old subscriptions go first, so that frames from the previous client cannot reach the
    // state while it is being replaced.
    QObject::disconnect(_detectionSub);
    QObject::disconnect(_noStreamSub);
    _noStream = false;
    _streamSeen = false;
    // The member is emptied before the wait, so a dispose that runs meanwhile finds no camera and
    // does not stop the same client a second time.
    if (std::shared_ptr<WindowsFaceCamera> old = std::exchange(_camera, nullptr)) {
      QCoro::Task<> stopping = old->stop();
      co_await std::move(stopping);
      old->dispose();
      if (!self || _disposed) co_return;
    }
    // Failed preconditions are thrown so that they end in the same handler, and the same error
    // view, as a camera that fails to start.
    if (!_services.messenger) throw std::runtime_error("no host messenger");
    created = std::make_shared<WindowsFaceCamera>(*_services.messenger);
    // Stored before the start is awaited, so dispose can already stop a client that is still
    // starting.
    _camera = created;
    // A new client has not been told which models to run. Without forgetting the last sent values,
    // syncActiveModels could take an equal choice as already sent and skip it.
    _sentEye.reset();
    _sentEmotion.reset();
    _sentHand.reset();
    const std::optional<QString> deviceId =
        _services.preferences ? WindowsCamera::savedDeviceId(*_services.preferences) : std::nullopt;
    QCoro::Task<std::optional<WinCameraInfo>> starting = created->start(deviceId);
    const std::optional<WinCameraInfo> info = co_await std::move(starting);
    if (!self || _disposed) {
      QCoro::Task<> stopping = created->stop();
      co_await std::move(stopping);
      co_return;
    }
    if (!info) throw std::runtime_error("Windows camera failed to start");
    // Saves the id that the start reported, not the one asked for, so the next start asks for the
    // device that was really opened.
    if (_services.preferences && info->deviceId) {
      fireAndForget(WindowsCamera::saveDeviceId(*_services.preferences, info->deviceId),
                    u"FaceVerification/saveDeviceId"_qs);
    }
    _cameraInfo = info;
    if (_diagnosticChallenge) {
      challengeLog(u"env: camera %1x%2 deviceId=%3 detectorReady=%4"_qs.arg(info->width)
                       .arg(info->height)
                       .arg(info->deviceId.value_or(u"null"_qs), info->detectorReady ? u"true"_qs : u"false"_qs));
    }
    _detectionSub = connect(created.get(), &WindowsFaceCamera::detections, this,
                            [this](const FaceDetectionResult& event) {
                              // Frames are dropped, not queued, while a sheet is open or the
                              // screen is in another state. The next attempt therefore begins with
                              // fresh frames after the sheet closes.
                              if (_disposed || _sheetOpen || _state != FaceScreenState::camera) return;
                              handleDetectionResult(event);
                            });
    _noStreamSub = connect(created.get(), &WindowsCameraClient::noStream, this, &FaceModeState::onNoStream);
    _state = FaceScreenState::camera;
    rebuild();
    // Reported after the subscriptions and the screen state are in place, so the receiver sees a
    // camera that is ready. It is called for each successful start, restarts included.
    if (_services.cameraStarted) _services.cameraStarted(true);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    print(u"[FaceVerification] _initCamera error: "_qs + error);
    if (self && !_disposed) {
      _state = FaceScreenState::error;
      _errorMessage = textsFor(this).faceNoCameraFound();
      rebuild();
      if (_services.cameraStarted) _services.cameraStarted(false);
    }
  }
}

void FaceModeState::onNoStream(bool value) {
  if (_disposed) return;
  // Once the stream has been seen, _streamSeen stays set until the next camera start, even if the
  // stream stops again later.
  _noStream = value;
  if (!value) _streamSeen = true;
  rebuild();
}

// Reacts to the return to the program. With the permission sheet open it just closes it, because
// requestCameraAccess is waiting for that and continues to the camera. From the error view it
// resets the attempt and starts the camera anew. In other states, or while consent is denied,
// nothing happens.
void FaceModeState::onResumed() {
  if (_disposed) return;
  const bool consent = (_services.cameraConsent ? _services.cameraConsent() : windowsConsentStatus(u"webcam"_qs)) !=
                       WindowsPermissionState::denied;
  if (!consent) return;
  if (_permissionDialogOpen) {
    if (_services.closePermissionSheet) _services.closePermissionSheet();
    return;
  }
  // A start already under way is left alone; resetting here would clear the attempt and the error
  // beneath it, while initCamera would refuse the second start anyway.
  if (_state == FaceScreenState::error && !_cameraStarting) {
    resetState();
    _state = FaceScreenState::camera;
    _errorMessage.reset();
    rebuild();
    fireAndForget(initCamera(), u"FaceVerification/initCamera"_qs);
  }
}

// Safe to repeat: the first call does the work and later ones, such as the destructor's, return.
// _disposed is set first so that callbacks triggered from here already see it.
void FaceModeState::dispose() {
  if (_disposed) return;
  _disposed = true;
  // The log's folder is opened just for diagnostic runs that wrote to the default file, and if
  // that file exists.
  if (_diagnosticChallenge && !_services.challengeLog && QFileInfo::exists(face_dir_log::challengeLogPath())) {
    fireAndForget(kit::revealInFileManager(face_dir_log::challengeLogPath()), u"FaceVerification/revealChallengeLog"_qs);
  }
  kit::OrientationLock::restoreDefault();
  fireAndForget(CallWakelock::release(_wakelockTag), u"FaceVerification/wakelock"_qs);
  _flashTimer.cancel();
  _finishTimer.cancel();
  if (_services.sound) fireAndForget(_services.sound->dispose(), u"FaceVerification/disposeSounds"_qs);
  QObject::disconnect(_detectionSub);
  QObject::disconnect(_noStreamSub);
  // The client is handed to a coroutine of its own, since the destructor also comes through here
  // and the object may be gone before the camera has stopped.
  if (std::shared_ptr<WindowsFaceCamera> camera = std::exchange(_camera, nullptr)) {
    fireAndForget(stopAndDispose(std::move(camera)), u"FaceVerification/stopCamera"_qs);
  }
  // A waiting identity check is answered with none, so it does not wait for a frame that will not
  // come. The member is cleared before the call, so the callback runs at most once.
  if (_identityProbe) std::exchange(_identityProbe, nullptr)(std::nullopt);
}

// Unlike dispose, this completes after the camera has really stopped, for callers that need the
// device free.
QCoro::Task<> FaceModeState::teardownCamera() {
  QPointer<FaceModeState> self(this);
  if (_cameraStarting) {
    // A running start must end first; it still owns a client that would otherwise be stopped in
    // the middle of its start.
    auto finished = qCoro(this, &FaceModeState::cameraStartFinished);
    co_await std::move(finished);
    if (!self) co_return;
  }
  QObject::disconnect(_detectionSub);
  QObject::disconnect(_noStreamSub);
  _noStream = false;
  // Takes the client out before dispose, which would otherwise stop it without anyone waiting.
  // From here on the coroutine works with its own pointer and does not touch the object after the
  // last wait.
  std::shared_ptr<WindowsFaceCamera> camera = std::exchange(_camera, nullptr);
  _cameraInfo.reset();
  dispose();
  if (camera) {
    QCoro::Task<> stopping = stopAndDispose(std::move(camera));
    co_await std::move(stopping);
  }
}

void FaceModeState::setLayoutSize(QSizeF size) { _layoutSize = size; }

// Falls back to the primary screen's size until the view has reported its layout, and to an empty
// size if there is no screen.
QSizeF FaceModeState::viewSize() const {
  if (_layoutSize) return *_layoutSize;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
  return QSizeF(0, 0);
}

QRectF FaceModeState::displayRect() const { return face_geometry::cameraDisplayRect(viewSize(), _cameraInfo); }

std::optional<std::array<bool, 3>> FaceModeState::sentModels() const {
  // The three values are set and cleared together, so testing one is enough before reading them.
  if (!_sentEye) return std::nullopt;
  return std::array<bool, 3>{*_sentEye, *_sentEmotion, *_sentHand};
}

// ---- predicates the view shares ------------------------------------------

bool FaceModeState::isHandStepActive() const {
  return _useChallenge && _calibration.isCalibrated && !_livenessDone && _challenge.isHandStep();
}

bool FaceModeState::isFinalPauseActive() const {
  return _useChallenge && _calibration.isCalibrated && !_livenessDone && _challenge.inFinalPause && !_challenge.done;
}

// Warns just for a face inside the oval that is cut off or covered by a hand. After calibration
// this applies in the final pause alone, and there only while the face watchdogs run, since steps
// such as turns or hand signs hide parts of the face by design.
bool FaceModeState::visibilityWarning() const {
  if (_ovalState != OvalBorderState::inBounds) return false;
  if (_calibration.isCalibrated && !(isFinalPauseActive() && !_challenge.faceWatchdogsPaused())) return false;
  return _faceFullyVisible ? _handOverFace : true;
}

// A zero stamp means that no capture is running. A quarter of the budget used gives 0.75, and past
// its end the value stays at 0.
std::optional<double> FaceModeState::captureTimeLeftFraction() const {
  if (_captureStartMs == 0) return std::nullopt;
  return std::clamp(1.0 - double(nowMs() - _captureStartMs) / double(kCaptureBudgetMs), 0.0, 1.0);
}

// The running step's own limit comes first; the capture budget is shown when the challenge has no
// step limit to report.
std::optional<double> FaceModeState::timeLeft() const {
  if (!_useChallenge || !_calibration.isCalibrated) return std::nullopt;
  if (const std::optional<double> step = _challenge.stepTimeLeftFraction()) return step;
  return captureTimeLeftFraction();
}

// In the older flow this opens the next phase: _photoTaken lets circlePhase run and relaxes the
// oval check, and onFullCircle later requires the bytes to be non-empty.
void FaceModeState::setPhoto(QByteArray bytes) {
  _photoTaken = true;
  _photoBytes = std::move(bytes);
  rebuild();
}

void FaceModeState::setScreenState(FaceScreenState state) {
  _state = state;
  rebuild();
}

void FaceModeState::setIdentityProbe(std::function<void(std::optional<double>)> probe) {
  // A probe that is replaced is first answered with none, so that its waiter is released.
  if (_identityProbe) std::exchange(_identityProbe, nullptr)(std::nullopt);
  _identityProbe = std::move(probe);
}

// ---- detection events -----------------------------------------------------

void FaceModeState::resetCalibrationIfNeeded() {
  // Leaving the oval discards a calibration in progress, but a finished one is kept, as the
  // challenge measures its angles against it.
  if (_calibration.isCalibrated) return;
  _calibration.reset();
  _lastCalibResetCount = 0;  // the calibration counts its resets anew
}

// The order matters: the hand comes first, because it must count on frames without a face, then
// presence, oval, identity, and last the phase in progress. A step that interrupts the attempt
// resets the state, so the rest of that frame has to be dropped.
void FaceModeState::handleDetectionResult(const FaceDetectionResult& event) {
  const qint64 now = nowMs();
  if (_firstFrameMs == 0) _firstFrameMs = now;
  // Stamped by the first frame of an attempt and cleared by resetState, so each attempt measures
  // its own calibration. _firstFrameMs is not cleared there and spans the attempts.
  if (!_calibration.isCalibrated && _calibrationStartMs == 0) _calibrationStartMs = now;

  const bool handStep = isHandStepActive();
  if (handStep || isFinalPauseActive() || !_calibration.isCalibrated) {
    handleHandResult(handStep ? event.handLandmarks : event.handLandmarksFrame);
    // The hand result can time a step out, which opens the sheet and resets the attempt; going on
    // would feed this frame into the new one.
    if (_disposed || _sheetOpen) return;
  }

  const std::optional<FaceAngles> angles = event.effectiveAngles();
  if (!event.faceDetected || !angles) {
    if (_useChallenge && _calibration.isCalibrated && !_livenessDone) {
      // The first frame without a face sets the stamp, and later ones compare with it, so a short
      // dropout is forgiven. The out-of-oval check shares the stamp: time without a face and time
      // outside the oval add up until a frame lands in the oval.
      if (_faceMissingSinceMs == 0) {
        _faceMissingSinceMs = now;
      } else if (now - _faceMissingSinceMs > kFaceMissingMs) {
        print(u"[FaceVerification] challenge: face lost %1ms → full reset"_qs.arg(now - _faceMissingSinceMs));
        failChallenge(LivenessInterruptReason::faceLost);
        return;
      }
    }
    // Acts on the change alone, so the haptic and the rebuild do not repeat with each empty frame.
    if (_ovalState != OvalBorderState::noFace) {
      if (_ovalState == OvalBorderState::inBounds) {
        _feedback.hapticNegative();
        resetCalibrationIfNeeded();
      }
      _ovalState = OvalBorderState::noFace;
      _liveContours.reset();
      rebuild();
    }
    return;
  }

  const QSizeF view = viewSize();
  const QRectF display = face_geometry::cameraDisplayRect(view, _cameraInfo);
  const QRectF face = face_geometry::adjustBB(event.boundingBox, view, display);
  // The last argument of the oval check is true during calibration. It turns false once a
  // challenge runs on a finished calibration or, in the older flow, once the photo is taken, when
  // the user has to move the head.
  const bool relaxed = _calibration.isCalibrated && (_useChallenge || _photoTaken);
  const bool inOval = FaceOverlayPainter::checkFaceInOval(face, view, display, !relaxed);
  const bool mostlyOutside = FaceOverlayPainter::isFaceMostlyOutside(face, view, display);

  _directionDetector.usesModelAngles = event.modelYaw && event.modelPitch;
  const auto [direction, smoothed] = _directionDetector.detect(*angles);

  // A face that is neither in the oval nor mostly outside it is shown with the same noFace state
  // as an empty picture.
  const OvalBorderState next =
      inOval ? OvalBorderState::inBounds : mostlyOutside ? OvalBorderState::outOfBounds : OvalBorderState::noFace;
  // Leaving the oval and entering it give opposite haptics; changes between the two other states
  // are silent.
  if (next != _ovalState) {
    if (_ovalState == OvalBorderState::inBounds) {
      _feedback.hapticNegative();
      resetCalibrationIfNeeded();
    } else if (next == OvalBorderState::inBounds) {
      _feedback.hapticPositive();
    }
  }
  _ovalState = next;

  if (!inOval) {
    // While the challenge pauses its face watchdogs, being outside the oval does not start the
    // timer.
    if (_useChallenge && _calibration.isCalibrated && !_livenessDone && !_challenge.faceWatchdogsPaused()) {
      if (_faceMissingSinceMs == 0) {
        _faceMissingSinceMs = now;
      } else if (now - _faceMissingSinceMs > kFaceMissingMs) {
        print(u"[FaceVerification] challenge: face out of oval %1ms → full reset"_qs.arg(now - _faceMissingSinceMs));
        failChallenge(LivenessInterruptReason::outOfFrame);
        return;
      }
    }
    _liveContours = event.contours;
    rebuild();
    return;
  }

  // A frame inside the oval ends both kinds of absence, so the next one is timed from its own
  // beginning.
  _faceMissingSinceMs = 0;
  if (event.embedding && _useChallenge && identityStep(*event.embedding)) return;

  // Hands are handled before the face, so the next frame's hand is compared with this box and not
  // with its own.
  _lastFaceBox = event.boundingBox;
  _faceFullyVisible = face_geometry::isFaceFullyVisible(event);

  // If this frame completes the calibration, stop stays false and the test below lets the same
  // frame open the challenge.
  if (!_calibration.isCalibrated) {
    bool stop = false;
    calibrationPhase(event, *angles, &stop);
    if (stop || _disposed) return;
  }
  if (_useChallenge && _calibration.isCalibrated && !_livenessDone) {
    handleChallengeFrame(event, direction, smoothed);
    if (_sheetOpen || _disposed) return;
  }
  if (!_useChallenge && _calibration.isCalibrated && _photoTaken) circlePhase(direction, *angles, smoothed, event, inOval);
  // Runs after the phases, so a step change made by this frame already decides which models are
  // needed.
  syncActiveModels();
  _liveContours = event.contours;
  rebuild();
}

// Collects face samples and waits for a steady head. It sets stop when the face is cut off or
// covered, and then does the closing updates itself, as the caller returns without them.
void FaceModeState::calibrationPhase(const FaceDetectionResult& event, const FaceAngles& angles, bool* stop) {
  if (!_faceFullyVisible || _handOverFace) {
    // Logs blocked frames 0, 15, 30 and so on, so a hand left in front of the face does not flood
    // the log.
    if (_frameCounter++ % 15 == 0) {
      const QRectF bb = event.boundingBox.value_or(QRectF());
      faceAppLog(u"calib blocked: handOverFace=%1 faceScore=%2 bb=Rect.fromLTRB(%3, %4, %5, %6)"_qs
                     .arg(_handOverFace ? u"true"_qs : u"false"_qs,
                          event.faceScore ? QString::number(*event.faceScore, 'f', 2) : u"-"_qs)
                     .arg(bb.left(), 0, 'f', 1)
                     .arg(bb.top(), 0, 'f', 1)
                     .arg(bb.right(), 0, 'f', 1)
                     .arg(bb.bottom(), 0, 'f', 1));
    }
    // Restarts the steady period without going through the calibration's reset, so resetCount does
    // not grow and no negative haptic follows.
    _calibration.steadySinceMs = 0;
    syncActiveModels();
    _liveContours = event.contours;
    rebuild();
    *stop = true;
    return;
  }
  // Eye and mouth ratios of the resting face; startChallenge passes their means on as this
  // person's baselines.
  if (_useChallenge && event.contours) {
    appendSample(_earSamples, FaceLivenessChallenge::earFromContours(*event.contours));
    appendSample(_mouthSamples, FaceLivenessChallenge::mouthRatioFromContours(*event.contours));
  }
  const bool calibrated = _calibration.updateAutoCalibration(angles);
  // Compares with the last count seen, so one calibration reset gives one haptic and one log line,
  // however many frames follow.
  if (_calibration.resetCount > _lastCalibResetCount) {
    _lastCalibResetCount = _calibration.resetCount;
    _feedback.hapticNegative();
    faceAppLog(u"calib reset #%1 dy=%2 dp=%3 dr=%4 tol=9"_qs.arg(_calibration.resetCount)
                   .arg(_calibration.lastDeltaYaw, 0, 'f', 1)
                   .arg(_calibration.lastDeltaPitch, 0, 'f', 1)
                   .arg(_calibration.lastDeltaRoll, 0, 'f', 1));
  }
  if (!calibrated) return;
  const qint64 now = nowMs();
  // Measured from the attempt's first frame: started at 2000 ms and calibrated at 3500 ms gives
  // 1500.
  _calibrationDurationMs = now - _calibrationStartMs;
  _calibrationContours = event.contours;
  _feedback.stepPassedFeedback();
  // The detector works through the calibration, so what it gathered before this moment is dropped.
  _directionDetector.reset();
  _calibratedAtMs = now;
  if (_useChallenge) {
    print(u"[FACE] === CALIBRATED === starting challenge"_qs);
    startChallenge();
  } else {
    print(u"[FACE] === CALIBRATED === capturing photo"_qs);
    // Nothing further happens in this flow until setPhoto delivers the still, because circlePhase
    // waits for _photoTaken.
    if (_services.handOver) _services.handOver(FaceHandOver::legacyCalibrated);
  }
}

void FaceModeState::startChallenge() {
  // Chosen steps and repeats apply to diagnostic runs; other runs get one round and no chosen
  // list. The baselines are none when no contours were measured.
  LivenessStartOptions options;
  options.diagnostic = _diagnosticChallenge;
  options.repeats = _diagnosticChallenge ? DebugFlags::livenessDiagnosticRepeats.value() : 1;
  if (_diagnosticChallenge) options.diagnosticSteps = DebugFlags::livenessDiagnosticSteps.value();
  options.earBaseline = mean(_earSamples);
  options.mouthBaseline = mean(_mouthSamples);
  options.shortChallenge = _shortChallenge;
  _challenge.start(options);
  QStringList steps;
  for (const LivenessStep& step : _challenge.steps()) steps.append(step.text());
  challengeLog(u"================ SESSION: "_qs + (_diagnosticChallenge ? u"[DIAG] "_qs : QString()) +
               u"start: "_qs + steps.join(u", "_qs) + u" ================"_qs);
  // Asks for the embedding that becomes the reference: after a reset, identityStep has none and
  // takes the first that arrives.
  requestEmbedding();
}

void FaceModeState::handleChallengeFrame(const FaceDetectionResult& event, FaceDirection direction,
                                         const FaceAngles& smoothed) {
  Q_UNUSED(direction);
  // During a hand step face frames merely refresh the baselines. The step itself is advanced by
  // handleHandResult, which has already run for this frame.
  if (_challenge.isHandStep() && !_challenge.recentering) {
    if (_faceFullyVisible && event.contours) _challenge.feedBaselines(*event.contours);
    return;
  }
  const FaceAngles raw = _calibration.applyCalibration(*event.effectiveAngles());
  // Logs one frame in two. The counter moves just while there is a current step, which stepLogLine
  // needs, as it reads the step without a test.
  if (_challenge.currentStep() && _challengeFrameCounter++ % 2 == 0) stepLogLine(event, smoothed);
  // After a passed step the face is compared again, but not before it looks straight ahead, uncut
  // and uncovered. The flag falls with the request, so one step leads to one request.
  if (_identityRecheckPending && FaceLivenessChallenge::poseLooksStraight(smoothed) && _faceFullyVisible &&
      !_handOverFace) {
    _identityRecheckPending = false;
    requestEmbedding();
  }
  LivenessFrame frame;
  frame.smoothed = smoothed;
  frame.rawCalibrated = raw;
  frame.leftEyeOpenProbability = event.leftEyeOpenProbability;
  frame.rightEyeOpenProbability = event.rightEyeOpenProbability;
  frame.smilingProbability = event.smilingProbability;
  // Points into the event without copying, so the frame must not be kept after the update call.
  frame.contours = event.contours ? &*event.contours : nullptr;
  frame.faceClean = _faceFullyVisible && !_handOverFace;
  const LivenessUpdateEvent result = _challenge.update(frame);
  // Gives feedback once, when the state turns true. The change back to false is merely remembered,
  // which arms the feedback for the next turn.
  if (_challenge.turnReturnPending() != _lastTurnReturnPending) {
    _lastTurnReturnPending = _challenge.turnReturnPending();
    if (_lastTurnReturnPending) {
      _feedback.stepPassedFeedback();
      rebuild();
    }
  }
  // The same edge rule for the final pause: one signal when the pose settles, and another if it is
  // lost and settles again.
  if (_challenge.finalPauseSettled != _lastFinalStraight) {
    _lastFinalStraight = _challenge.finalPauseSettled;
    if (_lastFinalStraight) {
      _feedback.stepPassedFeedback();
      rebuild();
    }
  }
  applyChallengeEvent(result);
}

// Serves two purposes. In a hand step it feeds the gesture to the challenge; before calibration
// and in the final pause it just records whether a hand covers the face.
void FaceModeState::handleHandResult(const std::optional<QList<QPointF>>& points) {
  const qsizetype count = points ? points->size() : 0;
  if (_calibration.isCalibrated && !isFinalPauseActive()) {
    LivenessFrame frame;
    // A gesture needs the full set of 21 points. With fewer, the update still runs, since during a
    // hand step it is what can report a timeout to this class, even with no hand in view.
    frame.handGesture = count > 20 ? HandGestureClassifier::classify(*points) : std::nullopt;
    frame.handInFrame = count > 20;
    applyChallengeEvent(_challenge.update(frame));
    return;
  }
  // Missing points clear the flag, so a hand taken away stops blocking with the next frame handled
  // here.
  _handOverFace = count >= 21 && face_geometry::handOverlapsFace(*points, _lastFaceBox);
}

void FaceModeState::eventLogLine(LivenessUpdateEvent event) {
  // Read after the update has run, so this names the step where the challenge now stands, which
  // need not be the one that caused the event.
  const std::optional<LivenessStep> step = _challenge.currentStep();
  challengeLog(u">>> event="_qs + livenessUpdateEventName(event) + u" curStep="_qs +
               (step ? livenessStepTypeName(step->type) : u"none"_qs) + stepParam(step));
}

void FaceModeState::stepLogLine(const FaceDetectionResult& event, const FaceAngles& smoothed) {
  const std::optional<LivenessStep> step = _challenge.currentStep();
  // The magnitude is the combined angle of both axes: yaw 3 and pitch 4 give 5.0. Absent
  // measurements are written as "null", or "-" for the face score.
  QString line = u"step="_qs + livenessStepTypeName(step->type) + stepParam(step) + u" yaw="_qs +
                 fixed(smoothed.yaw, 1) + u" pitch="_qs + fixed(smoothed.pitch, 1) + u" mag="_qs +
                 fixed(std::hypot(smoothed.yaw, smoothed.pitch), 1) + u" eyeL="_qs +
                 fixed(event.leftEyeOpenProbability, 2) + u" eyeR="_qs + fixed(event.rightEyeOpenProbability, 2) +
                 u" mouth="_qs +
                 fixed(event.contours ? FaceLivenessChallenge::mouthRatioFromContours(*event.contours) : std::nullopt, 4) +
                 u" smileP="_qs + fixed(event.smilingProbability, 3) + u" faceScore="_qs +
                 (event.faceScore ? QString::number(*event.faceScore, 'f', 2) : u"-"_qs) + u" faceClean="_qs +
                 (_faceFullyVisible && !_handOverFace ? u"true"_qs : u"false"_qs);
  if (event.modelYaw) {
    line += u" | modelRaw yaw="_qs + fixed(event.modelYaw, 1) + u" pitch="_qs + fixed(event.modelPitch, 1) +
            u" roll="_qs + fixed(event.modelRoll, 1);
  }
  challengeLog(line);
}

void FaceModeState::applyChallengeEvent(LivenessUpdateEvent event) {
  if (event == LivenessUpdateEvent::none) return;
  eventLogLine(event);
  switch (event) {
    case LivenessUpdateEvent::none:
      break;
    case LivenessUpdateEvent::stepCompleted:
      _feedback.stepPassedFeedback();
      // Leaves the identity request to a later frame, as the pose that passed the step may be
      // turned or covered.
      _identityRecheckPending = true;
      rebuild();
      break;
    case LivenessUpdateEvent::completed: {
      // The challenge may report completion again on later frames; the flag lets the hand-over
      // happen once per attempt.
      if (_livenessDone) break;
      _livenessDone = true;
      const auto& stats = _challenge.stepStats();
      // A run can complete although its last step failed, so the result is read from the last
      // statistics entry before the feedback is chosen.
      const bool lastFailed = !stats.empty() && !stats.back().passed;
      if (lastFailed) {
        challengeLog(u"[DIAG] FAIL step="_qs + livenessStepTypeName(stats.back().step.type) +
                     stepParam(stats.back().step) + u" after "_qs +
                     QString::number(double(stats.back().elapsedMs) / 1000.0, 'f', 1) + u"s timeout"_qs);
      }
      if (!_diagnosticChallenge) _feedback.hapticPositive();
      else if (lastFailed) _feedback.stepFailedFeedback();
      else _feedback.stepPassedFeedback();
      emit stepFlash();
      onChallengeCompleted();
      break;
    }
    case LivenessUpdateEvent::failedTimeout:
      failChallenge(LivenessInterruptReason::timeout);
      break;
    case LivenessUpdateEvent::failedSuddenMove:
      failChallenge(LivenessInterruptReason::suddenMove);
      break;
    // The run goes on after the failed step, whereas failedTimeout ends the attempt. The log shows
    // seconds with one decimal: 12340 ms becomes "12.3s".
    case LivenessUpdateEvent::stepSkipped: {
      const auto& stats = _challenge.stepStats();
      if (!stats.empty()) {
        challengeLog(u"[DIAG] FAIL step="_qs + livenessStepTypeName(stats.back().step.type) +
                     stepParam(stats.back().step) + u" after "_qs +
                     QString::number(double(stats.back().elapsedMs) / 1000.0, 'f', 1) + u"s timeout"_qs);
      }
      _feedback.stepFailedFeedback();
      rebuild();
      break;
    }
  }
}

// True when it interrupted the attempt.
bool FaceModeState::identityStep(const QList<double>& embedding) {
  // Remembered before the feed, because the feed itself stores the first embedding as the
  // reference, and that one has nothing to be compared with.
  const bool hadReference = _identity.referenceEmbedding.has_value();
  const std::optional<double> c = _identity.feed(embedding);
  if (!hadReference && _identity.referenceEmbedding) {
    challengeLog(u"identity: reference embedding captured"_qs);
    return false;
  }
  if (!c) return false;
  challengeLog(u"identity: cos=%1 (порог 0.363)"_qs.arg(*c, 0, 'f', 3));
  // A waiting probe takes the score whatever it is, and its owner judges it. The mismatch test
  // below is then skipped, so one score does not lead to two reactions.
  if (_identityProbe) {
    std::exchange(_identityProbe, nullptr)(c);
    return false;
  }
  // NaN compares false with everything and would pass the threshold test, so it is checked
  // separately and counts as a mismatch. A score equal to the threshold passes. Once liveness is
  // done, low scores no longer interrupt here.
  if (!_livenessDone && (std::isnan(*c) || *c < FaceIdentityTracker::kSimilarityThreshold)) {
    print(u"[FaceVerification] challenge: identity mismatch cos=%1 → full reset"_qs.arg(*c, 0, 'f', 3));
    failChallenge(LivenessInterruptReason::faceChanged);
    return true;
  }
  return false;
}

namespace {

QCoro::Task<> askEmbedding(QPointer<FaceModeState> state, std::shared_ptr<WindowsFaceCamera> camera,
                           std::function<void(bool)> answered) {
  // The camera is held by value for the length of the wait, and the answer is delivered just if
  // the state still exists.
  QCoro::Task<bool> asking = camera->requestEmbedding();
  const bool armed = co_await std::move(asking);
  if (state) answered(armed);
}

}  // namespace

void FaceModeState::requestEmbedding() {
  if (!_identityAvailable || !_camera) return;
  QPointer<FaceModeState> self(this);
  fireAndForget(askEmbedding(self, _camera,
                             [self](bool armed) {
                               // A refusal turns identity checks off, and resetState does not turn
                               // them on again, so later attempts on this screen go without them
                               // instead of asking at each step.
                               if (!self || armed || !self->_identityAvailable) return;
                               self->_identityAvailable = false;
                               self->challengeLog(u"identity: embedder unavailable — контроль отключён"_qs);
                             }),
                u"FaceVerification/requestEmbedding"_qs);
}

// Picks the models the current phase needs: the hand before calibration, to notice a covered face;
// eyes for a blink; emotion for a smile; the hand for a gesture; eyes and hand in the final pause.
// Other steps need none of the three.
void FaceModeState::syncActiveModels() {
  if (!_camera) return;
  bool eye = false, emotion = false, hand = false;
  if (!_calibration.isCalibrated) {
    hand = true;
  } else if (_useChallenge && _challenge.active) {
    const std::optional<LivenessStep> step = _challenge.currentStep();
    // The final pause is tested before the step type, so it decides even if the challenge still
    // reports a step.
    if (_challenge.inFinalPause && !_challenge.done) {
      eye = true;
      hand = true;
    } else if (step && step->type == LivenessStepType::blink) {
      eye = true;
    } else if (step && step->type == LivenessStepType::smile) {
      emotion = true;
    } else if (step && step->type == LivenessStepType::handGesture) {
      hand = true;
    }
  }
  // Sends changes alone. An empty optional is unequal to true and to false, so the first call
  // after a camera start sends its choice even when all three are off.
  if (_sentEye == eye && _sentEmotion == emotion && _sentHand == hand) return;
  _sentEye = eye;
  _sentEmotion = emotion;
  _sentHand = hand;
  // The argument order is emotion, eye, hand, while sentModels returns eye, emotion, hand; all are
  // plain booleans, so a mix-up would compile.
  fireAndForget(_camera->setActiveModels(emotion, eye, hand), u"FaceVerification/setActiveModels"_qs);
}

// ---- interruption, completion, legacy, reset ------------------------------

void FaceModeState::failChallenge(LivenessInterruptReason reason) {
  _feedback.stepFailedFeedback();
  // resetState zeroes the counter, so the new value is kept aside and put back: 2 becomes 3, the
  // reset makes it 0, and 3 is restored.
  const int count = _interruptCount + 1;
  FaceInterruption interruption;
  interruption.reason = reason;
  // The steps are copied before resetState, which clears the challenge they come from.
  for (const LivenessStepStat& stat : _challenge.stepStats()) interruption.doneSteps.push_back(stat.step);
  interruption.currentStep = _challenge.currentStep();
  interruption.finalPauseWasActive = _challenge.inFinalPause && !_challenge.done;
  resetState();
  _interruptCount = count;
  rebuild();
  // Set before the sheet starts: without a sheet service showInterruption ends at once and clears
  // the flag, and setting it afterwards would leave it on and block later frames.
  _sheetOpen = true;
  fireAndForget(showInterruption(std::move(interruption)), u"FaceVerification/interrupted"_qs);
}

QCoro::Task<> FaceModeState::showInterruption(FaceInterruption interruption) {
  QPointer<FaceModeState> self(this);
  if (_services.showInterruptedSheet) {
    QCoro::Task<> sheet = _services.showInterruptedSheet(std::move(interruption));
    co_await std::move(sheet);
  }
  if (!self) co_return;
  _sheetOpen = false;
  rebuild();
}

void FaceModeState::onChallengeCompleted() {
  // The planarity result is printed here and does not influence the outcome in this method.
  const PlanarityResult planarity = _challenge.planarity();
  print(u"[Planarity] samples=%1 score=%2 flat=%3"_qs.arg(planarity.sampleCount)
            .arg(planarity.score(), 0, 'f', 3)
            .arg(planarity.likelyFlat() ? u"true"_qs : u"false"_qs));
  // A diagnostic run needs no still, so its detections end and no capture budget starts. In the
  // normal case they stay connected, and identityStep can still answer a probe set after the
  // hand-over.
  if (_diagnosticChallenge) {
    QObject::disconnect(_detectionSub);
    if (_services.handOver) _services.handOver(FaceHandOver::diagnosticCompleted);
    return;
  }
  _captureStartMs = nowMs();
  rebuild();
  if (_services.handOver) _services.handOver(FaceHandOver::challengeCompleted);
}

// The older liveness check: the user moves the head around, and held directions are collected
// until the circle counts as full.
void FaceModeState::circlePhase(FaceDirection direction, const FaceAngles& raw, const FaceAngles& smoothed,
                                const FaceDetectionResult& event, bool inOval) {
  const qint64 now = nowMs();
  if (!_circleStarted) {
    _circleStarted = true;
    _circleStartMs = now;
  }
  if (event.contours) _planarity.addSample(smoothed, *event.contours);
  // The first second just gathers planarity samples, so the movement left over from taking the
  // photo matches no direction.
  if (now - _circleStartMs <= 1000) return;
  if (_frameCounter % 10 == 0) {
    QStringList matched;
    for (const FaceDirection d : _matchedDirections) matched.append(faceDirectionName(d));
    matched.sort();
    const QString line = u"dir=%1 rawYaw=%2 rawPitch=%3 yaw=%4 pitch=%5 inBounds=%6 matched=%7"_qs
                             .arg(faceDirectionName(direction))
                             .arg(raw.yaw, 0, 'f', 1)
                             .arg(raw.pitch, 0, 'f', 1)
                             .arg(smoothed.yaw, 0, 'f', 1)
                             .arg(smoothed.pitch, 0, 'f', 1)
                             .arg(inOval ? u"true"_qs : u"false"_qs, matched.join(u','));
    print(u"[FACE_DIR] "_qs + line);
    if (_services.faceDirLog) _services.faceDirLog(line);
    else face_dir_log::faceDirLog(line);
  }
  ++_frameCounter;
  if (direction != _lastDirection) {
    _lastDirection = direction;
    _lastDirectionSinceMs = now;
  }
  // A direction counts once it has been held for 120 ms: first seen at 5000 ms, it is accepted
  // from 5120 on. The centre never counts.
  if (direction == FaceDirection::center || now - _lastDirectionSinceMs < 120) return;
  if (!_matchedDirections.contains(direction)) {
    _matchedDirections.insert(direction);
    // Diagonals are hard to hit, so one is added when both its neighbours are matched. North, east
    // and south bring in two diagonals, which makes five and is not enough; west adds the other
    // two, makes eight and completes the circle.
    const auto bridge = [this](FaceDirection diagonal, FaceDirection a, FaceDirection b) {
      if (_matchedDirections.contains(a) && _matchedDirections.contains(b)) _matchedDirections.insert(diagonal);
    };
    bridge(FaceDirection::ne, FaceDirection::n, FaceDirection::e);
    bridge(FaceDirection::se, FaceDirection::e, FaceDirection::s);
    bridge(FaceDirection::sw, FaceDirection::s, FaceDirection::w);
    bridge(FaceDirection::nw, FaceDirection::w, FaceDirection::n);
    if (!_livenessDone && _matchedDirections.size() > 5) {
      _livenessDone = true;
      // Six matches are enough; the rest are filled in so that the set describes a full circle
      // during the 600 ms before onFullCircle runs.
      for (const FaceDirection d : {FaceDirection::n, FaceDirection::ne, FaceDirection::e, FaceDirection::se,
                                    FaceDirection::s, FaceDirection::sw, FaceDirection::w, FaceDirection::nw}) {
        _matchedDirections.insert(d);
      }
      _finishTimer.start(std::chrono::milliseconds(600), [this] {
        if (!_disposed) onFullCircle();
      });
    }
  } else if (_flashDirection != direction) {
    // A direction already matched is highlighted for 400 ms. Staying in it does not restart the
    // timer while the highlight lasts.
    _flashDirection = direction;
    _flashTimer.start(std::chrono::milliseconds(400), [this] {
      if (_disposed) return;
      _flashDirection.reset();
      rebuild();
    });
  }
}

void FaceModeState::onFullCircle() {
  const PlanarityResult planarity = _planarity.evaluate();
  print(u"[Planarity] samples=%1 score=%2 flat=%3"_qs.arg(planarity.sampleCount)
            .arg(planarity.score(), 0, 'f', 3)
            .arg(planarity.likelyFlat() ? u"true"_qs : u"false"_qs));
  // Without a usable still there is nothing to submit, so the attempt begins again from
  // calibration.
  if (!_photoTaken || !_photoBytes || _photoBytes->isEmpty()) {
    resetState();
    rebuild();
    return;
  }
  // Leaving the camera state already makes the detection handler drop events; the disconnect below
  // ends them altogether.
  _state = FaceScreenState::processing;
  QObject::disconnect(_detectionSub);
  rebuild();
  if (_services.handOver) _services.handOver(FaceHandOver::legacyFullCircle);
}

// Clears the attempt but not the screen: the camera, the screen state, the open-sheet flag and the
// availability of identity checks are kept. Callers that want a new screen state set it
// themselves.
void FaceModeState::resetState() {
  _matchedDirections.clear();
  _earSamples.clear();
  _mouthSamples.clear();
  _captureStartMs = _calibrationStartMs = _calibrationDurationMs = _calibratedAtMs = 0;
  _faceMissingSinceMs = 0;
  _lastCalibResetCount = 0;
  _frameCounter = 0;
  _interruptCount = 0;
  _photoTaken = _circleStarted = _livenessDone = _identityRecheckPending = false;
  _lastTurnReturnPending = _lastFinalStraight = _handOverFace = false;
  // Starts as visible, so no warning appears before a frame has been examined.
  _faceFullyVisible = true;
  _photoBytes.reset();
  _calibrationContours.reset();
  _liveContours.reset();
  _lastFaceBox.reset();
  _flashDirection.reset();
  _ovalState = OvalBorderState::noFace;
  // A finish timer left running would report a full circle for the attempt that has just been
  // discarded.
  _flashTimer.cancel();
  _finishTimer.cancel();
  _calibration.reset();
  _directionDetector.reset();
  _challenge.reset();
  _planarity.reset();
  _identity.reset();
  if (_identityProbe) std::exchange(_identityProbe, nullptr)(std::nullopt);
  // Emitted last, so listeners find the cleared state when they read it.
  emit stateReset();
}

}  // namespace app
