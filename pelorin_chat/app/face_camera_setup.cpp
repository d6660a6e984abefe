/*
 * Builds the camera modes of the face verification screen from the engine's context and lends the
 * screen a plain pointer to them. The object itself is owned by a static slot here, so pointer and
 * object have to be changed in a fixed order. Services are looked up when a function runs, which
 * lets this be called before the registry is filled.
 */
#include "app/face_camera_setup.h"

#include <memory>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "config/app_settings.h"
#include "state/app_controller/app_controller.h"
#include "ui/face_verification/face_mode/face_camera_modes.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/settings/permissions_section.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

// Test runs of the real program fix the liveness challenge's seed, so that a
// scripted face passes a known challenge; unset (the default) the system's
// randomness chooses.
constexpr AppSetting kFaceChallengeSeed{"faceChallengeSeed", "PELORIN_FACE_CHALLENGE_SEED", ""};

// Returns null unless the setting is a whole number that fits 32 unsigned bits: " 42 " is trimmed
// and gives seed 42, while "abc" and "-1" give null. The generator is static because its pointer
// is kept by the modes, and it is seeded anew on each call, so the same setting restarts the same
// sequence.
QRandomGenerator* challengeRandom() {
  bool ok = false;
  const quint32 seed = appSetting(kFaceChallengeSeed).trimmed().toUInt(&ok);
  if (!ok) return nullptr;
  static QRandomGenerator seeded;
  seeded.seed(seed);
  return &seeded;
}

std::unique_ptr<DesktopFaceCameraModes>& programModes() {
  static std::unique_ptr<DesktopFaceCameraModes> modes;
  return modes;
}

}  // namespace

void setProgramFaceCamera(const engine::AppEntryContext* context) {
  // The screen's pointer is withdrawn before the object is destroyed; the other way round it would
  // dangle for a moment. The end of the function keeps the same rule by creating first and
  // publishing last.
  setProgramFaceCameraModes(nullptr);
  programModes().reset();
  // The old modes are already gone here, so a null context, or one without a messenger, switches
  // the face mode off.
  if (!context || !context->messenger) return;
  DesktopFaceCameraPlatform platform;
  platform.messenger = context->messenger;
  platform.textures = context->textures;
  platform.clock = []() -> Clock& {
    static RealClock fallback;  // before the registry is filled
    return LegacyServiceLocator::isRegistered<Clock>() ? LegacyServiceLocator::get<Clock>() : fallback;
  };
  platform.preferences = []() -> PreferenceStore* {
    return LegacyServiceLocator::isRegistered<PreferenceStore>() ? &LegacyServiceLocator::get<PreferenceStore>()
                                                                  : nullptr;
  };
  platform.makeSound = [](QObject* parent) { return new ShutterSound({}, {}, {}, parent); };
  platform.showPermissionSheet = [](QWidget* context) { return settings::showFaceCameraPermissionDialog(context, true); };
  // The signed-in account as the application state holds it now (read once, without listening).
  platform.hasRole = [](const QString& role) {
    // Without a controller the answer is false, so no role is assumed before the account is known.
    return LegacyServiceLocator::isRegistered<AppController>() &&
           LegacyServiceLocator::get<AppController>().state().data().hasRole(role);
  };
  platform.accountId = []() -> QString {
    if (!LegacyServiceLocator::isRegistered<AppController>()) return {};
    return LegacyServiceLocator::get<AppController>().state().data().accountId;
  };
  platform.sendPhotoToNotes = [](bool dryRun, QStringList lines, std::optional<QString> mismatch) {
    // Before the controller is registered the report is dropped, not kept for later.
    if (!LegacyServiceLocator::isRegistered<AppController>()) return;
    fireAndForget(LegacyServiceLocator::get<AppController>().maybeSendFaceAuthPhotoToNotes(dryRun, std::move(lines),
                                                                                           std::move(mismatch)),
                  QStringLiteral("FaceVerification/notesReport"));
  };
  platform.random = challengeRandom();
  programModes() = std::make_unique<DesktopFaceCameraModes>(std::move(platform));
  setProgramFaceCameraModes(programModes().get());
}

}  // namespace app
