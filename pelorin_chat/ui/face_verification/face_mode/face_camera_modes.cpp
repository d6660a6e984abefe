/*
 * Builds the widget for each camera mode, tells whether a mode must be held, and shuts its camera
 * down. The QR mode is a scanner view that starts at once. The face mode joins a view, which runs
 * the camera, to a capture flow, which takes over the hand-over, the camera picker and the
 * closing; each calls the other through functions set up in buildBody. Those functions hold weak
 * pointers, so a call that comes before the partner exists or after it is gone does nothing.
 */
#include "ui/face_verification/face_mode/face_camera_modes.h"

#include <QPointer>
#include <memory>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/face_verification/reviewer_qr_scanner.h"

namespace app {

namespace {

// Gives the sheet functions a finished task to return when there is nothing to show, so their
// callers can await the result in either case.
QCoro::Task<> nothingToShow() { co_return; }

QWidget* buildReviewerScanner(const DesktopFaceCameraPlatform& platform, std::function<void(FaceVerificationResult)> done,
                              QWidget* parent) {
  ReviewerQrScannerServices s;
  s.messenger = platform.messenger;
  s.textures = platform.textures;
  s.done = std::move(done);
  auto* scanner = new ReviewerQrScannerView(std::move(s), parent);
  // The widget is returned without waiting for the camera, so the start runs on its own under this
  // label.
  fireAndForget(scanner->start(), u"FaceVerification/startQrScanner"_qs);
  return scanner;
}

}  // namespace

// Waits until the camera work of the body has ended. A null body, or one that does not fit the
// mode, fails the cast and finishes at once.
QCoro::Task<> DesktopFaceCameraModes::teardownBody(FaceInputMode mode, QWidget* body) {
  if (mode == FaceInputMode::face) {
    if (auto* face = qobject_cast<FaceModeView*>(body)) {
      QCoro::Task<> tearing = face->state().teardownCamera();
      co_await std::move(tearing);
    }
  } else if (mode == FaceInputMode::qr) {
    if (auto* scanner = qobject_cast<ReviewerQrScannerView*>(body)) {
      QCoro::Task<> tearing = scanner->teardown();
      co_await std::move(tearing);
    }
  }
}

// Only the face mode can hold, and only while its state is processing or done; the QR mode never
// does.
bool DesktopFaceCameraModes::holdsMode(FaceInputMode mode, QWidget* body) const {
  auto* face = mode == FaceInputMode::face ? qobject_cast<FaceModeView*>(body) : nullptr;
  if (!face) return false;
  const FaceScreenState state = face->state().state();
  return state == FaceScreenState::processing || state == FaceScreenState::done;
}

QWidget* DesktopFaceCameraModes::buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                                           std::function<void(FaceVerificationResult)> done, QWidget* parent) {
  if (mode == FaceInputMode::qr) return buildReviewerScanner(_platform, std::move(done), parent);
  if (mode != FaceInputMode::face) return nullptr;
  // The view and the capture are made after the services: they reach them through these boxes.
  auto view = std::make_shared<QPointer<QWidget>>();
  // The boxes are shared but the pointers in them are weak: the view keeps these functions, and a
  // strong pointer back to it would form a cycle.
  auto flow = std::make_shared<QPointer<FaceCaptureFlow>>();
  FaceModeServices s;
  s.clock = &_platform.clock();
  s.messenger = _platform.messenger;
  s.preferences = _platform.preferences ? _platform.preferences() : nullptr;
  const auto permissionSheet = _platform.showPermissionSheet;
  s.showPermissionSheet = [view, permissionSheet]() -> QCoro::Task<> {
    if (!*view || !permissionSheet) return nothingToShow();
    return permissionSheet(*view);
  };
  // Closes through the navigator above the view, because the sheet was opened from the view and no
  // handle to it is kept.
  s.closePermissionSheet = [view] {
    if (auto* navigator = *view ? kit::Navigator::maybeOf(*view) : nullptr) navigator->maybePop();
  };
  s.showInterruptedSheet = [view](FaceInterruption interruption) -> QCoro::Task<> {
    if (!*view) return nothingToShow();
    return showInterruptedSheet(*view, std::move(interruption));
  };
  s.handOver = [flow](FaceHandOver handOver) {
    if (*flow) (*flow)->onHandOver(handOver);
  };
  s.cameraStarted = [flow](bool started) {
    if (*flow) (*flow)->onCameraStarted(started);
  };
  s.pickCamera = [flow] {
    if (*flow) fireAndForget((*flow)->showCameraPicker(), u"FaceVerification/cameraPicker"_qs);
  };
  s.retryFromError = [flow] {
    if (*flow) (*flow)->retryFromErrorView();
  };
  s.openDiagnosticFilter = [flow] {
    if (*flow) fireAndForget((*flow)->openDiagnosticFilter(), u"FaceVerification/diagnosticFilter"_qs);
  };
  s.diagnosticFilterActive = [] { return FaceCaptureFlow::diagFilterActive(); };
  s.openCameraSettings = [view, permissionSheet] {
    if (*view && permissionSheet) fireAndForget(permissionSheet(*view), u"FaceVerification/cameraSettings"_qs);
  };
  // The no-stream notice copies the log of the camera the host opened.
  s.copyCameraLog = [flow, view] {
    // The box is only ever filled with the FaceModeView made below, so a static cast is enough; an
    // empty box gives null, which the next check catches.
    auto* face = static_cast<FaceModeView*>(view->data());
    if (!*flow || !face) return;
    // Before the camera has reported its info there is no device id, and the log is asked for
    // without one.
    const auto& info = face->state().cameraInfo();
    fireAndForget((*flow)->copyCameraLog(info ? info->deviceId : std::nullopt), u"FaceVerification/copyCameraLog"_qs);
  };
  s.random = _platform.random;
  // The sound is needed before the view exists, so it first belongs to the parent and moves to the
  // view further down.
  if (_platform.makeSound) s.sound = _platform.makeSound(parent);
  FaceModeParams params;
  params.meta = options.meta;
  params.dryRun = options.dryRun;
  // Taken out now because the services are moved into the view in the next statement.
  ShutterSound* sound = s.sound;
  auto* body = new FaceModeView(std::move(params), std::move(s), _platform.textures, parent);
  *view = body;
  // The view's state releases the sound when it goes, so the sound goes after the view's state.
  if (sound) sound->setParent(body);

  FaceCaptureServices c;
  // Without a platform hook the flow gets a port over a new FaceControlApi of its own.
  c.faceControl = _platform.faceControl ? _platform.faceControl() : FaceControlPort::of(std::make_shared<FaceControlApi>());
  c.hasRole = _platform.hasRole;
  c.accountId = _platform.accountId;
  c.sendPhotoToNotes = _platform.sendPhotoToNotes;
  // A result goes to the caller through done, and the route is left to it; without a result the
  // view's own route is closed, if the view still exists.
  c.close = [view, done](std::optional<FaceVerificationResult> result) {
    if (result) done(std::move(*result));
    else if (*view) kit::closeRoute(*view);
  };
  // The flow works on the state inside the view, so it can be made only after the view; filling
  // its box below is what brings the functions above to life.
  auto* capture = new FaceCaptureFlow(body->state(), std::move(c), body, body);
  *flow = capture;
  return body;
}

}  // namespace app
