// The camera screens in the running program: one camera component for the
// process, on the registry's clock.
#include <QCoreApplication>

#include "services/media/camera/camera_component.h"
#include "ui/camera_capture/camera_capture_screen.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

CameraCaptureDeps CameraCaptureDeps::program() {
  using L = LegacyServiceLocator;
  static RealClock fallback;
  Clock* clock = L::isRegistered<Clock>() ? &L::get<Clock>() : &fallback;
  static CameraComponent* component = new CameraComponent(*clock, QCoreApplication::instance());
  return CameraCaptureDeps{component, clock};
}

}  // namespace app
