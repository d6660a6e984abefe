#pragma once
// RGBA test frames (rows packed, alpha 255): a background with blocks of one
// colour, for the face analysis and the face camera tests.

#include <cstdint>
#include <utility>
#include <vector>

namespace host_testing {

struct RgbaPicture {
  int width, height;
  std::vector<uint8_t> pixels;
  RgbaPicture(int w, int h, uint8_t grey = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, grey) {
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  }
  RgbaPicture& Block(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b;
      }
    }
    return *this;
  }
};

// A blue 8 x 8 block at (200, 120) of a 640 x 480 frame: the fixture
// detector's stride-8 cell (row 25, column 25) after the 80-pixel top band.
inline RgbaPicture BlueFace() { return std::move(RgbaPicture(640, 480).Block(200, 120, 8, 8, 0, 0, 255)); }
// A 10 x 10 block at the frame's centre: too small for a face; a palm for the
// fixture palm model, whose hand the hand model takes when g is high.
inline RgbaPicture HandBlock(uint8_t g) { return std::move(RgbaPicture(640, 480).Block(315, 235, 10, 10, 255, g, 0)); }

}  // namespace host_testing
