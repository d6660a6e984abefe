// Linux keeps no per-program camera consent: the capability is always granted.
#include "ui/camera_capture/camera_consent.h"

namespace app {

WindowsPermissionState platformConsentStatus(const QString&) { return WindowsPermissionState::granted; }

}  // namespace app
