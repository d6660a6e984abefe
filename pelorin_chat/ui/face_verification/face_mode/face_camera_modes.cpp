#include "ui/face_verification/face_mode/face_camera_modes.h"

#include <QPointer>
#include <memory>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/reviewer_qr_scanner.h"

namespace app {

namespace {

QCoro::Task<> nothingToShow() { co_return; }

QWidget* buildReviewerScanner(const DesktopFaceCameraPlatform& platform, std::function<void(FaceVerificationToken)> done,
                              QWidget* parent) {
  ReviewerQrScannerServices s;
  s.messenger = platform.messenger;
  s.textures = platform.textures;
  s.done = std::move(done);
  auto* scanner = new ReviewerQrScannerView(std::move(s), parent);
  fireAndForget(scanner->start(), u"FaceVerification/startQrScanner"_qs);
  return scanner;
}

}  // namespace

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

bool DesktopFaceCameraModes::holdsMode(FaceInputMode mode, QWidget* body) const {
  auto* face = mode == FaceInputMode::face ? qobject_cast<FaceModeView*>(body) : nullptr;
  if (!face) return false;
  const FaceScreenState state = face->state().state();
  return state == FaceScreenState::processing || state == FaceScreenState::done;
}

QWidget* DesktopFaceCameraModes::buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                                           std::function<void(FaceVerificationToken)> done, QWidget* parent) {
  if (mode == FaceInputMode::qr) return buildReviewerScanner(_platform, std::move(done), parent);
  if (mode != FaceInputMode::face) return nullptr;
  // The view is made after its services: they reach it through this box.
  auto view = std::make_shared<QPointer<QWidget>>();
  FaceModeServices s;
  s.clock = &_platform.clock();
  s.messenger = _platform.messenger;
  s.preferences = _platform.preferences ? _platform.preferences() : nullptr;
  const auto permissionSheet = _platform.showPermissionSheet;
  s.showPermissionSheet = [view, permissionSheet]() -> QCoro::Task<> {
    if (!*view || !permissionSheet) return nothingToShow();
    return permissionSheet(*view);
  };
  s.closePermissionSheet = [view] {
    if (auto* navigator = *view ? kit::Navigator::maybeOf(*view) : nullptr) navigator->maybePop();
  };
  s.showInterruptedSheet = [view](FaceInterruption interruption) -> QCoro::Task<> {
    if (!*view) return nothingToShow();
    return showInterruptedSheet(*view, std::move(interruption));
  };
  s.handOver = [](FaceHandOver handOver) {
    printConsoleLine(u"[FaceVerification] liveness done, capture hand-over: %1"_qs.arg(int(handOver)));
  };
  if (_platform.makeSound) s.sound = _platform.makeSound(parent);
  FaceModeParams params;
  params.meta = options.meta;
  params.dryRun = options.dryRun;
  auto* body = new FaceModeView(std::move(params), std::move(s), _platform.textures, parent);
  *view = body;
  return body;
}

}  // namespace app
