#pragma once
// The face mode of the face verification screen in the program: the host's
// face camera over the engine's messenger and texture registrar, the
// program's clock, preferences, sounds and camera-permission sheet.

#include "engine/app_entry.h"

namespace app {

// Fills the screen's camera modes from the engine's context; null: the face mode is not available.
void setProgramFaceCamera(const engine::AppEntryContext* context);

}  // namespace app
