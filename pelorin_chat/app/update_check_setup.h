#pragma once
// The start-up step "UpdateCheck.start": the update checker's configuration
// from the deployment settings (the devserver's download site by default),
// the program's clock, preferences, executable and trust, and the Store
// channel of the host; then the checker's start.

#include <qcorotask.h>

namespace engine {
class BinaryMessenger;
}

namespace app {

struct UpdateCheckConfig;

// The host's messenger for the Store channel (none: no Store provider).
void setUpdateCheckMessenger(engine::BinaryMessenger* messenger);
// The configuration the settings give.
UpdateCheckConfig programUpdateCheckConfig();
QCoro::Task<> startProgramUpdateCheck();

}  // namespace app
