#pragma once
// The face mode of the face verification screen in the program: the host's
// face camera over its messenger and texture registrar, the program's clock,
// preferences, camera-permission sheet and interrupted sheet.

namespace engine {
class BinaryMessenger;
class TextureRegistrar;
}  // namespace engine

namespace app {

// Fills the screen's camera modes (none: the face mode is not available).
void setProgramFaceCamera(engine::BinaryMessenger* messenger, engine::TextureRegistrar* textures);

}  // namespace app
