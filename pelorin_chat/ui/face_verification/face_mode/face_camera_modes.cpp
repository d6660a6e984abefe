#include "ui/face_verification/face_mode/face_camera_modes.h"

#include <QPointer>
#include <memory>

#include "app_core_kit/console_line.h"
#include "app_ui_kit/navigator.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/face_mode_view.h"

namespace app {

namespace {

QCoro::Task<> nothingToShow() { co_return; }

}  // namespace

QWidget* DesktopFaceCameraModes::buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                                           std::function<void(FaceVerificationToken)> done, QWidget* parent) {
  Q_UNUSED(done);  // the capture and its result come with the submission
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
