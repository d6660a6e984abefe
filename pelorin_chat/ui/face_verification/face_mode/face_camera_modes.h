#pragma once
// The face verification screen's camera modes on the desktop: the face mode's
// view over the host's face camera, with the program's sheets. What the
// platform gives (the host's channels and textures, the clock, the
// preferences, the camera-permission sheet) comes in at construction.

#include <QRandomGenerator>
#include <functional>
#include <qcorotask.h>

#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_verification_screen.h"

namespace engine {
class BinaryMessenger;
class TextureRegistrar;
}  // namespace engine

namespace app {

class Clock;
class PreferenceStore;
class ShutterSound;

struct DesktopFaceCameraPlatform {
  engine::BinaryMessenger* messenger = nullptr;
  engine::TextureRegistrar* textures = nullptr;
  std::function<Clock&()> clock;
  std::function<PreferenceStore*()> preferences;  // null or none: no remembered camera
  // The step sounds (the program's player), owned by the parent; null: silent.
  std::function<ShutterSound*(QObject* parent)> makeSound;
  // The camera-permission sheet above the context, open while the user acts.
  std::function<QCoro::Task<>(QWidget* context)> showPermissionSheet;
  // The capture's services of the program: the face-control client, the
  // signed-in account's roles and id, the notes report. Null: FaceControlApi,
  // no roles, no account, no report.
  std::function<FaceControlPort()> faceControl;
  std::function<bool(const QString& role)> hasRole;
  std::function<QString()> accountId;
  std::function<void(bool dryRun, QStringList lines, std::optional<QString> mismatch)> sendPhotoToNotes;
  // The challenge generator's randomness; null: the system's.
  QRandomGenerator* random = nullptr;
};

class DesktopFaceCameraModes : public FaceCameraModes {
 public:
  explicit DesktopFaceCameraModes(DesktopFaceCameraPlatform platform) : _platform(std::move(platform)) {}
  // The face mode's view, or the reviewer's scanner (started at once).
  QWidget* buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                     std::function<void(FaceVerificationResult)> done, QWidget* parent) override;
  QCoro::Task<> teardownBody(FaceInputMode mode, QWidget* body) override;
  bool holdsMode(FaceInputMode mode, QWidget* body) const override;

 private:
  DesktopFaceCameraPlatform _platform;
};

}  // namespace app
