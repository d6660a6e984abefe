#pragma once
// QR codes drawn with libqrencode into RGBA test frames: dark modules on a
// light quiet zone of four modules (or the other way round, inverted).

#include <qrencode.h>

#include <memory>
#include <string>

#include "rgba_picture.h"

namespace face_camera_testing {

// Draws the code of `text` with its top-left quiet-zone corner at (x, y),
// `module` pixels a module; false when the text cannot be encoded or the code
// does not fit.
inline bool DrawQrCode(host_testing::RgbaPicture& picture, const std::string& text, int x, int y, int module,
                       bool inverted = false) {
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                   &QRcode_free);
  if (!code) return false;
  const int modules = code->width + 8;
  if (x + modules * module > picture.width || y + modules * module > picture.height) return false;
  const uint8_t light = inverted ? 0 : 255;
  const uint8_t dark = inverted ? 255 : 0;
  for (int my = 0; my < modules; ++my) {
    for (int mx = 0; mx < modules; ++mx) {
      const int cx = mx - 4, cy = my - 4;
      const bool on = cx >= 0 && cy >= 0 && cx < code->width && cy < code->width &&
                      (code->data[cy * code->width + cx] & 1);
      const uint8_t v = on ? dark : light;
      picture.Block(x + mx * module, y + my * module, module, module, v, v, v);
    }
  }
  return true;
}

}  // namespace face_camera_testing
