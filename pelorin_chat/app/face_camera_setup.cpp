#include "app/face_camera_setup.h"

#include <QPointer>
#include <memory>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_ui_kit/navigator.h"
#include "legacy/registry/legacy_service_locator.h"
#include "app_core_kit/preference_store.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/settings/permissions_section.h"

namespace app {

namespace {

QCoro::Task<> nothingToShow() { co_return; }

class ProgramFaceCameraModes : public FaceCameraModes {
 public:
  ProgramFaceCameraModes(engine::BinaryMessenger& messenger, engine::TextureRegistrar* textures)
      : _messenger(messenger), _textures(textures) {}

  QWidget* buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                     std::function<void(FaceVerificationToken)> done, QWidget* parent) override {
    Q_UNUSED(done);  // the capture and its result come with the submission
    if (mode != FaceInputMode::face) return nullptr;  // the reviewer's scanner is not on this platform yet
    // The view is made after its services: they reach it through this box.
    auto view = std::make_shared<QPointer<QWidget>>();
    FaceModeServices s;
    s.clock = &LegacyServiceLocator::get<Clock>();
    s.messenger = &_messenger;
    if (LegacyServiceLocator::isRegistered<PreferenceStore>()) s.preferences = &LegacyServiceLocator::get<PreferenceStore>();
    s.showPermissionSheet = [view]() -> QCoro::Task<> {
      if (!*view) return nothingToShow();
      return settings::showFaceCameraPermissionDialog(*view, true);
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
    s.sound = new ShutterSound({}, {}, {}, parent);
    FaceModeParams params;
    params.meta = options.meta;
    params.dryRun = options.dryRun;
    auto* body = new FaceModeView(std::move(params), std::move(s), _textures, parent);
    *view = body;
    return body;
  }

 private:
  engine::BinaryMessenger& _messenger;
  engine::TextureRegistrar* _textures;
};

std::unique_ptr<ProgramFaceCameraModes>& programModes() {
  static std::unique_ptr<ProgramFaceCameraModes> modes;
  return modes;
}

}  // namespace

void setProgramFaceCamera(engine::BinaryMessenger* messenger, engine::TextureRegistrar* textures) {
  setProgramFaceCameraModes(nullptr);
  programModes() = messenger ? std::make_unique<ProgramFaceCameraModes>(*messenger, textures) : nullptr;
  setProgramFaceCameraModes(programModes().get());
}

}  // namespace app
